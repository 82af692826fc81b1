/*
 * Appends fixed-width fields to a byte buffer and reads decimal fields back. The writers cut what
 * does not fit, whereas the parsers answer nullopt for malformed text.
 */
#include "sim_fields.h"

#include <cstdlib>

void PutByte(SimBytes& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

void Put16(SimBytes& out, int value) {
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Fills from the right and drops the sign and excess high digits: with width 3, 7 gives "007" and
// 1234 gives "234".
void PutDigits(SimBytes& out, int value, int width) {
    std::string digits(static_cast<size_t>(width), '0');
    int rest = std::abs(value);
    for (int i = width - 1; i >= 0; --i) {
        digits[static_cast<size_t>(i)] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    PutChars(out, digits);
}

// -5 becomes "-05" and 5 becomes "005"; the magnitude has room for 0..99.
void PutSignedField(SimBytes& out, int value) {
    out.push_back(value < 0 ? '-' : '0');
    PutDigits(out, value, 2);
}

void PutText(SimBytes& out, const std::string& text, int width) {
    for (int i = 0; i < width; ++i) {
        const size_t at = static_cast<size_t>(i);
        out.push_back(at < text.size() ? static_cast<uint8_t>(text[at]) : 0);
    }
}

void PutChars(SimBytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

// An empty field is no number, not zero. The value must fit in an int.
std::optional<int> ParseDigits(std::string_view field) {
    if (field.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

std::optional<int> ParseSignedField(std::string_view field) {
    if (field.size() != 3 || (field[0] != '0' && field[0] != '-')) {
        return std::nullopt;
    }
    const std::optional<int> digits = ParseDigits(field.substr(1));
    if (!digits) {
        return std::nullopt;
    }
    return field[0] == '-' ? -*digits : *digits;
}
