#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "transport.h"

// What the far side does with one request: a reply payload, or a failure code.
struct ScriptedAnswer {
    LinkResult result = 0;  // >= 0: reply with `payload`
    std::vector<uint8_t> payload;
};

// Tests send it last to know that everything before it has been handled; always echoed.
inline constexpr const char* kFlushCommand = "C1FLUSH";

// A station behind a transport, scripted by the test. It records every payload sent and answers
// it with what the script returns for that payload; by default it echoes the payload back.
class ScriptedTransport : public ITransport {
  public:
    using Script = std::function<ScriptedAnswer(const std::vector<uint8_t>& request)>;

    void SetScript(Script script) {
        std::lock_guard lock(lock_);
        script_ = std::move(script);
    }
    // A code < 0 makes every send fail with it; no reply is awaited then.
    void SetSendResult(LinkResult result) {
        std::lock_guard lock(lock_);
        sendResult_ = result;
    }

    LinkResult Send(const uint8_t* payload, int n, int /*timeoutSeconds*/) override {
        std::lock_guard lock(lock_);
        last_.assign(payload, payload + n);
        sent_.push_back(last_);
        return sendResult_ < 0 && !IsFlush(last_) ? sendResult_ : n + 5;
    }

    LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int /*timeoutSeconds*/) override {
        ScriptedAnswer answer;
        {
            std::lock_guard lock(lock_);
            answer = script_ && !IsFlush(last_) ? script_(last_) : ScriptedAnswer{0, last_};
        }
        ++receives_;
        if (answer.result < 0) {
            return answer.result;
        }
        const int n = std::min(static_cast<int>(answer.payload.size()), LINK_PAYLOAD_MAX);
        std::memcpy(payloadOut, answer.payload.data(), static_cast<size_t>(n));
        *lengthOut = n;
        return n + 6;
    }

    std::vector<std::vector<uint8_t>> Sent() const {
        std::lock_guard lock(lock_);
        return sent_;
    }
    // Byte 0 of each payload sent, in order.
    std::vector<int> SentAddresses() const {
        std::vector<int> addresses;
        for (const auto& payload : Sent()) {
            addresses.push_back(payload.empty() ? -1 : payload[0]);
        }
        return addresses;
    }
    int Receives() const { return receives_; }

  private:
    static bool IsFlush(const std::vector<uint8_t>& payload) {
        const size_t n = std::strlen(kFlushCommand);
        return payload.size() == n + 1 && std::memcmp(payload.data() + 1, kFlushCommand, n) == 0;
    }

    mutable std::mutex lock_;
    Script script_;
    LinkResult sendResult_ = 0;
    std::vector<uint8_t> last_;
    std::vector<std::vector<uint8_t>> sent_;
    std::atomic<int> receives_{0};
};

inline std::vector<uint8_t> Payload(int address, const char* text) {
    // Sized once: gcc 12 at -O2 misreads an insert after a one-element vector as out of bounds.
    const size_t n = std::strlen(text);
    std::vector<uint8_t> bytes(n + 1);
    bytes[0] = static_cast<uint8_t>(address);
    std::copy(text, text + n, bytes.begin() + 1);
    return bytes;
}
