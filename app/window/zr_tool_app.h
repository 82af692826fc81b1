#pragma once

#include "zr_tool_dlg.h"

// The application object: builds the console and runs it as a modal dialog.
class CZR_ToolApp {
  public:
    explicit CZR_ToolApp(ConsoleOptions options) : options_(std::move(options)) {}
    // Returns false, which ends the application, once the console has closed. While it runs,
    // SIGTERM, SIGINT and SIGHUP close it safe: what they stopped goes to stderr.
    bool InitInstance();
    // The stop signal that closed the console; 0 when it closed otherwise.
    int ExitSignal() const { return exitSignal_; }

  private:
    ConsoleOptions options_;
    int exitSignal_ = 0;
};
