/*
 * Supplies the pieces a soak run puts round the console core: a transport wrapper that tallies
 * what the link worker gets back, and a station that polls its status and decodes the replies.
 * Poll submits the status command and marks an exchange as under way; a reply, a reply error or a
 * lost link clears the mark, so the next Poll may send again. The tallies and failure lines are
 * kept under one mutex, so they can be read while another thread exchanges.
 */
#include "soak_station.h"

#include <chrono>
#include <cstdio>

#include "command_set.h"
#include "console_core.h"
#include "console_findings.h"
#include "decoding.h"
#include "link_failure_text.h"
#include "recorder.h"

namespace {

// The operation page's status query waits this long for its reply.
constexpr int kStatusTimeoutSeconds = 1;

}  // namespace

void SoakPrompts::Message(const QString& text, const QString&) {
    std::fprintf(stderr, "message box: %s\n", qPrintable(text));
}

LinkResult CountingTransport::Send(const uint8_t* payload, int n, int timeoutSeconds) {
    const LinkResult r = inner_.Send(payload, n, timeoutSeconds);
    // Only a failed send is counted here. After a good send Receive counts the exchange, so
    // counting both steps would make it two.
    if (r < 0) {
        Count(r);
    }
    return r;
}

LinkResult CountingTransport::Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    const auto started = std::chrono::steady_clock::now();
    const LinkResult r = inner_.Receive(payloadOut, lengthOut, timeoutSeconds);
    if (r < 0) {
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started);
        const std::string line = "receive " + std::to_string(r) + " after " +
                                 std::to_string(took.count()) + " ms; " +
                                 (describe_ ? describe_() : std::string());
        // The line, with its call to describe_, is complete before the lock is taken, so describe_
        // may itself call the getters without deadlock.
        std::lock_guard guard(lock_);
        failures_.push_back(line);
    }
    // Count takes lock_ itself and std::mutex is not recursive, so the guard above must have ended
    // by now.
    Count(r);
    return r;
}

void CountingTransport::Count(LinkResult result) {
    const std::string name =
        result >= 0 ? std::string("reply")
                    : std::to_string(result) + " " + ReadFailText(result).trimmed().toStdString();
    std::lock_guard guard(lock_);
    ++done_;
    ++results_[name];
}

std::vector<std::string> CountingTransport::Failures() const {
    std::lock_guard guard(lock_);
    return failures_;
}

long CountingTransport::Done() const {
    std::lock_guard guard(lock_);
    return done_;
}

std::map<std::string, long> CountingTransport::Results() const {
    std::lock_guard guard(lock_);
    return results_;
}

SoakStation::SoakStation(StationModel model, ConsoleCore& core, Recorder& recorder,
                         IPrompts& prompts)
    : model_(model), core_(core), recorder_(recorder), prompts_(prompts) {}

void SoakStation::Poll() {
    if (inFlight_ || !core_.isOpen()) {
        return;
    }
    if (SubmitCommand(kReadStatus, kStatusTimeoutSeconds) == 0) {
        // Set only when the core took the command; after a refused submission the next Poll tries
        // again.
        inFlight_ = true;
    }
}

int SoakStation::OnCommandReply(const uint8_t* bytes, int length) {
    // Cleared for whatever arrives, even a null or refused reply, or polling would stop for good.
    inFlight_ = false;
    // address, status, then the body the container decodes
    if (bytes != nullptr && length >= 2 && bytes[1] == 'P') {
        ApplyReplyFindings(*this, DecodeReply(model_, state_, bytes + 2, length - 2));
    }
    return 0;
}

int SoakStation::SubmitCommand(const QString& text, int timeoutSeconds) {
    return core_.SubmitCommand(text, timeoutSeconds);
}

int SoakStation::SubmitRangeCommand(const QString& text, int timeoutSeconds) {
    return core_.SubmitRangeCommand(text, timeoutSeconds);
}

int SoakStation::ShowMessage(const QString& text, int seconds) {
    return core_.ShowMessage(text, seconds);
}

int SoakStation::RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3) {
    ++samples_;
    return recorder_.RecordSample(ch1, ch2, ch3);
}

void SoakStation::PostUnitChange(int unit) {
    // The unit is stored before the core is told, so whoever reacts by asking TempUnit gets the
    // new one.
    recorder_.setTempUnit(unit);
    core_.PostUnitChanged();
}

int SoakStation::TempUnit() const {
    return recorder_.tempUnit();
}

bool SoakStation::IsOpen() const {
    return core_.isOpen();
}
