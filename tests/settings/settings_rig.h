#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "clock.h"
#include "in_process_transport.h"
#include "settings_run.h"
#include "sim_bus.h"
#include "worker_settings_link.h"

// Keeps every request on its way to the simulated bus: (address, command text).
// A hook, when set, sees each request before the bus does (on the link worker's thread).
class LoggingTransport final : public ITransport {
  public:
    using Hook = std::function<void(int address, const std::string& text)>;

    explicit LoggingTransport(ITransport& inner) : inner_(inner) {}
    void SetHook(Hook hook) {
        std::lock_guard lock(lock_);
        hook_ = std::move(hook);
    }
    LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override {
        Hook hook;
        const std::string text(reinterpret_cast<const char*>(payload) + 1, n - 1);
        {
            std::lock_guard lock(lock_);
            sent_.emplace_back(payload[0], text);
            hook = hook_;
        }
        if (hook) {
            hook(payload[0], text);
        }
        return inner_.Send(payload, n, timeoutSeconds);
    }
    LinkResult Receive(uint8_t* out, int* length, int timeoutSeconds) override {
        return inner_.Receive(out, length, timeoutSeconds);
    }
    // As a USB link whose last report the kernel still holds.
    void SetMayStillArrive(bool may) { mayStillArrive_ = may; }
    bool RequestMayStillArrive() const override { return mayStillArrive_; }
    std::vector<std::pair<int, std::string>> Sent() const {
        std::lock_guard lock(lock_);
        return sent_;
    }
    std::vector<std::string> SentTo(int address) const {
        std::vector<std::string> out;
        for (const auto& [a, text] : Sent()) {
            if (a == address) {
                out.push_back(text);
            }
        }
        return out;
    }

  private:
    ITransport& inner_;
    mutable std::mutex lock_;
    std::vector<std::pair<int, std::string>> sent_;
    Hook hook_;
    std::atomic<bool> mayStillArrive_{false};
};

// Hands the run its replies through `edit` (when set), which may change the payload of the reply
// to `command`: a station that answers otherwise than the simulator.
class ReplyEditingLink final : public ISettingsLink {
  public:
    using Edit = std::function<void(const QString& command, std::vector<uint8_t>& payload)>;

    explicit ReplyEditingLink(ISettingsLink& inner) : inner_(inner) {
        inner_.SetReceiver([this](LinkResult result, const uint8_t* payload, int length) {
            std::vector<uint8_t> bytes(payload, payload + std::max(length, 0));
            if (edit && result >= 0) {
                edit(command_, bytes);
            }
            if (receiver_) {
                receiver_(result, bytes.data(), static_cast<int>(bytes.size()));
            }
        });
    }
    void SetReceiver(Receiver receiver) override { receiver_ = std::move(receiver); }
    int Submit(uint8_t address, const QString& text, int timeoutSeconds) override {
        command_ = text;
        return inner_.Submit(address, text, timeoutSeconds);
    }
    bool RequestMayStillArrive() const override { return inner_.RequestMayStillArrive(); }

    Edit edit;

  private:
    ISettingsLink& inner_;
    Receiver receiver_;
    QString command_;
};

class FixedClock final : public IClock {
  public:
    QDateTime Now() const override { return QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)); }
};

// A settings run over the real link worker against simulated stations of one model. A station
// that is missing or silent costs no real time: the transport does not sleep.
class SettingsRig {
  public:
    SettingsRig(int modelNumber, const std::vector<int>& addresses) {
        for (int a : addresses) {
            bus.AddStation(modelNumber, a);
        }
        link.Start();
    }

    // Runs the event loop until the run is over; false when it did not end in time.
    bool Finish() {
        const QDeadlineTimer deadline(20000);
        while (run.IsRunning() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return !run.IsRunning();
    }

    SimStationState& Station(int address) {
        SimStationState* state = nullptr;
        bus.WithStation(address, [&](SimStation& s) { state = &s.State(); });
        return *state;
    }

    SimBus bus;
    InProcessTransport inner{bus, [](std::chrono::milliseconds) {}};
    LoggingTransport transport{inner};
    QObject context;
    WorkerSettingsLink link{transport, &context};
    ReplyEditingLink replies{link};
    FixedClock clock;
    SettingsRun run{replies, clock};
};
