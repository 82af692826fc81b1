#include "zr_tool_app.h"

#include <csignal>
#include <cstdio>

#include "console_signal_close.h"

bool CZR_ToolApp::InitInstance() {
    // A stderr whose reader is gone (a pipeline ended by the same Ctrl-C) must not end the
    // program half-way through a stop: the line is lost, the stop goes on.
    std::signal(SIGPIPE, SIG_IGN);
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
