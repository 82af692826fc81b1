#include <array>
#include <charconv>
#include <string_view>

#include "sim_faults.h"

namespace {

constexpr std::array kKinds{
    SimFaultKind::NoReply,  SimFaultKind::CorruptCrc,     SimFaultKind::Nak,
    SimFaultKind::Busy,     SimFaultKind::BadStatus,      SimFaultKind::Pieces,
    SimFaultKind::Trailing, SimFaultKind::OverLongLength, SimFaultKind::Refuse,
    SimFaultKind::Garbage,  SimFaultKind::Late,
};

// Decimal, or hexadecimal with 0x.
bool ReadNumber(std::string_view text, int* value) {
    int base = 10;
    // from_chars takes no 0x prefix, so it is stripped here: "0x1F" becomes "1F" in base 16,
    // giving 31. A bare "0x" stays decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value, base);
    return ec == std::errc{} && ptr == end && !text.empty();
}

bool SetKey(std::string_view key, std::string_view text, SimFault* fault, int* address,
            std::string* error) {
    if (key == "code") {
        if (text.size() != 2) {
            *error = "code= takes two characters, e.g. code=08";
            return false;
        }
        fault->errorCode = std::string(text);
        return true;
    }
    if (key == "command") {
        if (text.empty()) {
            *error = "command= takes a command text, e.g. command=C30";
            return false;
        }
        fault->command = std::string(text);
        return true;
    }
    int value = 0;
    if (!ReadNumber(text, &value) || value < 0) {
        *error = "not a number: " + std::string(key) + "=" + std::string(text);
        return false;
    }
    if (key == "count") {
        fault->count = value;
    } else if (key == "size" && value > 0) {
        fault->pieceSize = value;
    } else if (key == "delay") {
        fault->delayMs = value;
    } else if (key == "pause") {
        fault->pauseMs = value;
    } else if (key == "bytes") {
        // the extra bytes of "trailing" and of "garbage"
        fault->trailingBytes = value;
        fault->garbageBytes = value;
    } else if (key == "byte" && value <= 0xFF) {
        fault->statusByte = static_cast<uint8_t>(value);
    } else if (key == "value" && value <= 0xFFFF) {
        fault->lengthValue = value;
    } else if (key == "address" && value <= 0xFF) {
        *address = value;
    } else {
        *error =
            "unknown or out-of-range fault setting: " + std::string(key) + "=" + std::string(text);
        return false;
    }
    return true;
}

}  // namespace

bool ParseFault(const std::string& text, SimFault* fault, int* address, std::string* error) {
    *fault = SimFault{};
    *address = -1;
    std::string_view rest(text);
    const size_t comma = rest.find(',');
    const std::string_view kind = rest.substr(0, comma);
    bool known = false;
    for (SimFaultKind k : kKinds) {
        if (kind == FaultName(k)) {
            fault->kind = k;
            known = true;
        }
    }
    if (!known) {
        *error = "unknown fault: " + std::string(kind);
        return false;
    }
    // A trailing comma leaves nothing to read and is accepted, while an empty item between two
    // commas fails for want of '='. A repeated key keeps its last value.
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    while (!rest.empty()) {
        const size_t next = rest.find(',');
        const std::string_view item = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next + 1);
        const size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            *error = "expected key=value in fault: " + std::string(item);
            return false;
        }
        if (!SetKey(item.substr(0, eq), item.substr(eq + 1), fault, address, error)) {
            return false;
        }
    }
    return true;
}
