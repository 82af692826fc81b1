// Feeds arbitrary bytes to the check that reads a written report back as a PDF: it is refused
// with a reason or accepted, never a crash or a read outside the bytes.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

#include "fuzz_check.h"
#include "pdf_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    if (!CheckPdf(content, &error)) {
        Check(!error.isEmpty());
    } else {
        Check(content.startsWith("%PDF-1."));
    }
    return 0;
}
