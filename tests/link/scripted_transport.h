/*
 * Test doubles that let a test steer and observe a transport used from another thread.
 * ScriptedTransport takes its answers from two queues, falls back to a success when a queue is
 * empty, and stores the arguments of its calls. It also writes "<name> send" and "<name> receive"
 * into an EventLog, which several transports and a result sink can share, so the order between
 * them can be checked. A Gate can hold the first send while the test queues more work. Scripts and
 * gate should be in place before the call they are meant for is made.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "link_frame.h"
#include "transport.h"

// Ordered record of what happened on the worker side, shared by transports and result sinks.
class EventLog {
  public:
    void Add(std::string event) {
        {
            // The lock is released before the notification, so a woken waiter does not run
            // straight into a held mutex.
            std::lock_guard lock(lock_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }
    std::vector<std::string> Events() const {
        std::lock_guard lock(lock_);
        return events_;
    }
    // Waits until `count` events of the given name are in, at most `bound`.
    bool WaitForCount(const std::string& event, size_t count, std::chrono::milliseconds bound) {
        std::unique_lock lock(lock_);
        // Counts from the whole history, so events that came in before the call count too and a
        // late waiter does not miss them.
        return changed_.wait_for(lock, bound, [&] { return CountLocked(event) >= count; });
    }

  private:
    // The caller must hold `lock_`. Names are compared in full: "usb send" does not count as
    // "serial send".
    size_t CountLocked(const std::string& event) const {
        size_t n = 0;
        for (const auto& e : events_)
            n += (e == event) ? 1 : 0;
        return n;
    }

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

// A gate a transport call can be held at until the test opens it.
class Gate {
  public:
    void Open() {
        {
            std::lock_guard lock(lock_);
            // The gate has no way to close again, so a later WaitOpen returns at once.
            open_ = true;
        }
        opened_.notify_all();
    }
    bool WaitOpen(std::chrono::milliseconds bound) {
        std::unique_lock lock(lock_);
        return opened_.wait_for(lock, bound, [this] { return open_; });
    }

  private:
    std::mutex lock_;
    std::condition_variable opened_;
    bool open_ = false;
};

// Fake interface: returns the codes the test scripted, in order, and records every call.
// Unscripted sends succeed with the frame size; unscripted receives return an ACK reply whose
// payload is the address byte and "P".
class ScriptedTransport : public ITransport {
  public:
    struct SendCall {
        std::vector<uint8_t> payload;
        int timeoutSeconds = 0;
        std::chrono::steady_clock::time_point at;
    };
    struct ReceiveOutcome {
        LinkResult result = 0;
        std::vector<uint8_t> payload;
    };

    // The log is borrowed and may be null, in which case calls are recorded here but not logged.
    explicit ScriptedTransport(std::string name, EventLog* log = nullptr)
        : name_(std::move(name)), log_(log) {}

    void ScriptSend(LinkResult result) {
        std::lock_guard lock(lock_);
        sendScript_.push_back(result);
    }
    // The result is used as given and not derived from the payload, so a test that wants a
    // consistent reply passes payload size plus 6.
    void ScriptReceive(LinkResult result, std::vector<uint8_t> payload = {}) {
        std::lock_guard lock(lock_);
        receiveScript_.push_back({result, std::move(payload)});
    }
    // The first send waits at this gate (bounded) before it is recorded.
    void HoldFirstSendAt(Gate* gate) {
        std::lock_guard lock(lock_);
        firstSendGate_ = gate;
    }

    LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override {
        // The wait runs without `lock_`, so Sends() and the script methods stay usable while the
        // send is held. After 5 seconds the send goes on even if the gate was not opened.
        if (Gate* gate = TakeGate()) {
            gate->WaitOpen(std::chrono::seconds(5));
        }
        // The frame adds 5 bytes to the payload: address plus "C10" is 4 bytes, so the default
        // result is 9.
        LinkResult result = n + 5;
        {
            std::lock_guard lock(lock_);
            sends_.push_back({std::vector<uint8_t>(payload, payload + n), timeoutSeconds,
                              std::chrono::steady_clock::now()});
            lastAddress_ = n > 0 ? payload[0] : 0;
            if (!sendScript_.empty()) {
                result = sendScript_.front();
                sendScript_.pop_front();
            }
        }
        // Logged after the call is stored, so a test that waits for this event finds the call in
        // Sends().
        if (log_)
            log_->Add(name_ + " send");
        return result;
    }

    LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override {
        ReceiveOutcome outcome;
        {
            std::lock_guard lock(lock_);
            receiveTimeouts_.push_back(timeoutSeconds);
            if (!receiveScript_.empty()) {
                outcome = receiveScript_.front();
                receiveScript_.pop_front();
            } else {
                // The address comes from the latest send, so in a range the default reply shows
                // which station it answers: after a send to 12 it is {12, 'P'} with result 2 + 6 =
                // 8.
                outcome.payload = {lastAddress_, 'P'};
                outcome.result = static_cast<LinkResult>(outcome.payload.size()) + 6;
            }
        }
        if (log_)
            log_->Add(name_ + " receive");
        // A negative result leaves both output parameters untouched.
        if (outcome.result >= 0) {
            std::copy(outcome.payload.begin(), outcome.payload.end(), payloadOut);
            *lengthOut = static_cast<int>(outcome.payload.size());
        }
        return outcome.result;
    }

    std::vector<SendCall> Sends() const {
        std::lock_guard lock(lock_);
        return sends_;
    }
    std::vector<int> ReceiveTimeouts() const {
        std::lock_guard lock(lock_);
        return receiveTimeouts_;
    }

  private:
    Gate* TakeGate() {
        std::lock_guard lock(lock_);
        Gate* gate = firstSendGate_;
        // Cleared as it is taken, so later sends pass without waiting.
        firstSendGate_ = nullptr;
        return gate;
    }

    std::string name_;
    EventLog* log_;
    mutable std::mutex lock_;
    std::deque<LinkResult> sendScript_;
    std::deque<ReceiveOutcome> receiveScript_;
    std::vector<SendCall> sends_;
    std::vector<int> receiveTimeouts_;
    uint8_t lastAddress_ = 0;
    Gate* firstSendGate_ = nullptr;
};
