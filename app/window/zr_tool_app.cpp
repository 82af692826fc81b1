/*
 * Prepares the console, then blocks in its modal loop until closed.
 */
#include "zr_tool_app.h"

bool CZR_ToolApp::InitInstance() {
    CZR_ToolDlg console(options_);
    console.OnInitDialog();
    console.exec();
    return false;
}
