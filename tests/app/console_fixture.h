#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "console_core.h"
#include "recording_station.h"
#include "scripted_transport.h"

// Runs queued events until `done` holds. The deadline only keeps a broken test from hanging.
template <class Pred>
bool RunEventsUntil(Pred done, std::chrono::milliseconds guard = std::chrono::seconds(5)) {
    QDeadlineTimer deadline(guard);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::processEvents();
    return true;
}

inline void RunQueuedEvents() {
    QCoreApplication::processEvents();
}

// A console with a running worker, the scripted transport on "RS232", an open connection and a
// recording container. Closing toggles the connection as the window's Open/Close does, so that a
// close on an already closed connection would show as a reopened one.
class ConsoleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        core_ = std::make_unique<ConsoleCore>(
            ConsoleCore::Transports{&serial_, nullptr, nullptr, nullptr});
        core_->SetActiveStation(&station_);
        core_->SetRangeStepPause(std::chrono::milliseconds(1));
        core_->SetSendDelayMs(1);
        core_->SetCloseConnection([this] {
            ++closeCalls_;
            core_->SetOpen(!core_->isOpen());
        });
        core_->SetOpen(true);
        ASSERT_TRUE(core_->Start());
    }

    void TearDown() override {
        if (core_) {
            EXPECT_TRUE(core_->Stop());
        }
    }

    int CallCount(const std::string& name) const {
        return static_cast<int>(std::count(station_.calls.begin(), station_.calls.end(), name));
    }

    // Sends one more single command and waits for its reply: everything queued before it has
    // then been carried out and handled. The transport answers it whatever its script says.
    void Flush() {
        const bool wasOpen = core_->isOpen();
        const TransportKind kind = core_->transportKind();
        core_->SetOpen(true);
        core_->SetTransportKind(TransportKind::Rs232);
        ASSERT_EQ(core_->SubmitCommand(QString::fromLatin1(kFlushCommand), 1), 0);
        const std::vector<uint8_t> echo = Payload(core_->stationAddress(), kFlushCommand);
        ASSERT_TRUE(RunEventsUntil(
            [&] { return !station_.replies.empty() && station_.replies.back() == echo; }));
        ASSERT_EQ(station_.calls.back(), "CommandReply");
        station_.calls.pop_back();
        station_.replies.pop_back();
        core_->SetOpen(wasOpen);
        core_->SetTransportKind(kind);
    }

    void SetScript(ScriptedTransport::Script script) { serial_.SetScript(std::move(script)); }
    void SetSendResult(LinkResult result) { serial_.SetSendResult(result); }

    // Payloads sent, without the flushing command's.
    std::vector<std::vector<uint8_t>> SentBeforeFlush() const {
        auto sent = serial_.Sent();
        if (!sent.empty()) {
            sent.pop_back();
        }
        return sent;
    }

    ScriptedTransport serial_;  // outlives the console and its worker
    RecordingStation station_;
    std::unique_ptr<ConsoleCore> core_;
    int closeCalls_ = 0;
};
