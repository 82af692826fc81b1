// Feeds arbitrary file contents to the command-file loader and checks the list it gives:
// trimmed, upper-case, non-empty lines ending in "END", or nothing at all.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "command_file.h"
#include "command_file_run.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList commands = ParseCommandFile(content);
    if (commands.isEmpty()) {
        return 0;
    }
    Check(commands.back() == kFileListEnd);
    // No more lines than the file has line ends, plus the last line and "END".
    Check(commands.size() <= content.count('\n') + 2);
    for (const QString& line : commands) {
        Check(!line.isEmpty());
        Check(line == line.trimmed());
        Check(line == line.toUpper());
    }
    return 0;
}
