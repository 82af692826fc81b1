#include "zr_tool_app.h"

#include <cstdio>

#include "console_signal_close.h"

bool CZR_ToolApp::InitInstance() {
    CZR_ToolDlg console(options_);
    console.OnInitDialog();
    const ConsoleSignalClose onSignal(console, [](const QString& line) {
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    });
    console.exec();
    exitSignal_ = onSignal.signal();
    return false;
}
