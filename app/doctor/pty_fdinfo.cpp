/*
 * Shrinks a view of the text line by line, copying nothing, and lets the first line that starts
 * with the key decide the result.
 */
#include "pty_fdinfo.h"

#include <charconv>

std::optional<int> PtyIndexInFdinfo(std::string_view fdinfo) {
    constexpr std::string_view kKey = "tty-index:";
    while (!fdinfo.empty()) {
        const size_t end = fdinfo.find('\n');
        std::string_view line = fdinfo.substr(0, end);
        fdinfo = end == std::string_view::npos ? std::string_view() : fdinfo.substr(end + 1);
        if (line.substr(0, kKey.size()) != kKey) {
            continue;
        }
        line.remove_prefix(kKey.size());
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        line.remove_prefix(start);
        int index = -1;
        const auto [stop, error] = std::from_chars(line.data(), line.data() + line.size(), index);
        // The number must fill the rest of the line: "3" gives 3, while "3x", "-1" or a value too
        // large for int gives nothing.
        if (error != std::errc() || stop != line.data() + line.size() || index < 0) {
            return std::nullopt;
        }
        return index;
    }
    return std::nullopt;
}
