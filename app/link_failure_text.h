#pragma once

#include <QString>

#include "link_result.h"

// What the console shows for a failed exchange, and what each failure means for the connection.

// "read fail: timeout. check connect or address", "read fail: crc error", "read fail: NAK",
// "read fail: BUSY", or "read fail" for every other code.
QString ReadFailText(LinkResult result);
// The same for an exchange whose request may still reach the station (a USB report the kernel
// still holds): the failure text, then "the report may still reach the station".
QString ReadFailText(LinkResult result, bool requestMayStillArrive);

// CRC error, NAK and BUSY: the station answered, so the connection stays open.
bool IsReplyError(LinkResult result);

// The codes that get their own line in a range's failure list and a command-file status line:
// time-out, CRC error, NAK and BUSY.
bool HasOwnFailLine(LinkResult result);
