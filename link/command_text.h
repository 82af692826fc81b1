#pragma once

#include <algorithm>
#include <cstddef>

// Command texts go out one byte per character; only printable ASCII survives that unchanged.
inline constexpr bool IsCommandCharacter(char16_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// A command text has 3 to 193 characters: with the address byte it fills a frame's 195-byte
// payload at most, less the two bytes some replies need. Longer texts are refused, never cut.
inline constexpr int kCommandTextMin = 3;
inline constexpr int kCommandTextMax = 193;

// The one check of a command text before it is sent (already trimmed): its length and its
// characters. Text is any sequence of characters with unicode() (QString) or of char16_t.
template <typename Text>
bool IsSendableCommand(const Text& text) {
    const auto size = static_cast<std::ptrdiff_t>(text.size());
    if (size < kCommandTextMin || size > kCommandTextMax) {
        return false;
    }
    return std::all_of(text.begin(), text.end(), [](auto c) {
        if constexpr (requires { c.unicode(); }) {
            return IsCommandCharacter(c.unicode());
        } else {
            return IsCommandCharacter(static_cast<char16_t>(c));
        }
    });
}
