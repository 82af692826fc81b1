#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using SimBytes = std::vector<uint8_t>;

// Writers of the reply data fields: raw bytes, 16-bit big-endian values and the ASCII-decimal
// fields in which commands carry their parameters.
void PutByte(SimBytes& out, int value);
void Put16(SimBytes& out, int value);
void PutDigits(SimBytes& out, int value, int width);
// Sign character ('0' or '-') and two digits, as in "C61-05".
void PutSignedField(SimBytes& out, int value);
// The text, cut or padded with zero bytes to `width`.
void PutText(SimBytes& out, const std::string& text, int width);
void PutChars(SimBytes& out, std::string_view text);

// Reads an all-digit field; nullopt when a character is not a digit.
std::optional<int> ParseDigits(std::string_view field);
// Reads a sign-and-two-digits field; nullopt for another sign or a non-digit.
std::optional<int> ParseSignedField(std::string_view field);
