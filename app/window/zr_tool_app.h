#pragma once

#include "zr_tool_dlg.h"

// The application object: builds the console and runs it as a modal dialog.
class CZR_ToolApp {
  public:
    explicit CZR_ToolApp(ConsoleOptions options) : options_(std::move(options)) {}
    // Returns false, which ends the application, once the console has closed.
    bool InitInstance();

  private:
    ConsoleOptions options_;
};
