#pragma once

#include <cstdint>

// Reads a reply given from its group byte on: group, sub-code, flags A, flags B, tool byte,
// then the data d[0], d[1], ... Bytes beyond the given length read as 0.
class ReplyReader {
  public:
    ReplyReader(const uint8_t* bytes, int length)
        : bytes_(bytes), length_(bytes && length > 0 ? length : 0) {}

    uint8_t At(int i) const { return i >= 0 && i < length_ ? bytes_[i] : 0; }

    char Group() const { return static_cast<char>(At(0)); }
    char SubCode() const { return static_cast<char>(At(1)); }
    uint8_t FlagsA() const { return At(2); }
    uint8_t FlagsB() const { return At(3); }
    uint8_t Tool() const { return At(4); }

    int Byte(int n) const { return D(n); }
    int SignedByte(int n) const { return static_cast<int8_t>(D(n)); }
    // 16-bit big-endian.
    int Word(int n) const { return (D(n) << 8) | D(n + 1); }
    int SignedWord(int n) const { return static_cast<int16_t>(Word(n)); }
    // ASCII decimal fields; the characters are not checked for being digits.
    int Digits2(int n) const { return 10 * (D(n) - '0') + (D(n + 1) - '0'); }
    int Digits3(int n) const { return 100 * (D(n) - '0') + Digits2(n + 1); }
    // Sign character '0' (positive) or '-' and two digits; any other sign leaves `value` as it is.
    void SignedDigits2(int n, int& value) const {
        if (D(n) == '0') {
            value = Digits2(n + 1);
        } else if (D(n) == '-') {
            value = -Digits2(n + 1);
        }
    }

  private:
    static constexpr int kDataStart = 5;
    int D(int n) const { return At(kDataStart + n); }

    const uint8_t* bytes_;
    int length_;
};
