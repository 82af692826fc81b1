// Feeds arbitrary text to the connection doctor's reader of a pseudo-terminal master's fdinfo
// (/proc/PID/fdinfo/FD), which names the terminal it serves.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "pty_fdinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view fdinfo(reinterpret_cast<const char*>(data), size);
    const auto index = PtyIndexInFdinfo(fdinfo);
    // A number comes only from a line that names it.
    Check(!index || (*index >= 0 && fdinfo.find("tty-index:") != std::string_view::npos));
    return 0;
}
