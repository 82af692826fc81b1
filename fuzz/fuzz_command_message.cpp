// Feeds arbitrary MQTT payloads through the reading of a command message and the guard against
// late and repeated copies. A taken message has an id of 1 to 64 characters, a command text and
// a time with its zone; the guard never takes one id twice.
#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <cstdint>

#include "command_message.h"
#include "command_replay_guard.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const bool allowPlain = (data[0] & 1) != 0;
    const QByteArray payload(reinterpret_cast<const char*>(data + 1),
                             static_cast<qsizetype>(size - 1));
    const CommandMessage m = ReadCommandMessage(payload, allowPlain);
    if (!m.error.isEmpty()) {
        return 0;
    }
    if (m.plain) {
        Check(allowPlain && m.id.isEmpty());
        return 0;
    }
    Check(!m.id.isEmpty() && m.id.size() <= kCommandIdMax && !m.text.isEmpty());
    Check(m.issued.isValid() && m.issued.timeSpec() == Qt::UTC);
    CommandReplayGuard guard;
    const QDateTime now = m.issued.addSecs(1);
    Check(guard.Admit(m.id, m.issued, now, std::chrono::seconds(10)).isEmpty());
    Check(!guard.Admit(m.id, m.issued, now, std::chrono::seconds(10)).isEmpty());
    return 0;
}
