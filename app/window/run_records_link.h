#pragma once

class CZR_ToolDlg;
class IClock;

// Has the console's 7640 container keep a record of every profile run: the station as the
// console addresses it, the recording folder, the console's clock.
void LinkRunRecords(CZR_ToolDlg& console, const IClock& clock);
