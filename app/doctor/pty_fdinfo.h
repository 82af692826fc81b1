#pragma once

#include <optional>
#include <string_view>

// The pseudo-terminal a master side (an open /dev/ptmx) belongs to, from its fdinfo file in
// /proc: the number N of /dev/pts/N on its "tty-index:" line. Nothing when no such line holds
// a number.
std::optional<int> PtyIndexInFdinfo(std::string_view fdinfo);
