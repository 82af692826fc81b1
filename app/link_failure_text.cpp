/*
 * Turns result codes into console text and sorts them into groups, the wider functions building on
 * the narrower ones.
 */
#include "link_failure_text.h"

QString ReadFailText(LinkResult result) {
    switch (result) {
        case link_result::kTimeout:
            return QStringLiteral("read fail: timeout. check connect or address");
        case link_result::kCrcError:
            return QStringLiteral("read fail: crc error");
        case link_result::kNak:
            return QStringLiteral("read fail: NAK");
        case link_result::kBusy:
            return QStringLiteral("read fail: BUSY");
        default:
            return QStringLiteral("read fail");
    }
}

QString ReadFailText(LinkResult result, bool requestMayStillArrive) {
    const QString text = ReadFailText(result);
    // BUSY with the flag set gives "read fail: BUSY; the report may still reach the station".
    return requestMayStillArrive ? text + QStringLiteral("; the report may still reach the station")
                                 : text;
}

bool IsReplyError(LinkResult result) {
    return result == link_result::kCrcError || result == link_result::kNak ||
           result == link_result::kBusy;
}

bool HasOwnFailLine(LinkResult result) {
    // These four codes are the ones ReadFailText has a case for; a code added there needs adding
    // here to keep both in step.
    return result == link_result::kTimeout || IsReplyError(result);
}
