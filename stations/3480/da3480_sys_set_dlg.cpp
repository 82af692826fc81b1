/*
 * Feeds CSystemPage its control ids. Ids may repeat between pages: 1177 is also in the operation
 * page's table.
 */
#include "da3480_sys_set_dlg.h"

namespace {

constexpr SystemPageIds kControls{1165, 1166, 1168, 1169, 1170, 1171, 0, 1177, 1178, "langue"};

}  // namespace

CDa3480_SysSetDlg::CDa3480_SysSetDlg(CStationContainer& container)
    : CSystemPage(container, kControls) {
    setObjectName(QStringLiteral("CDa3480_SysSetDlg"));
}
