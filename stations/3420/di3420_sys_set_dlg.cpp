/*
 * Passes a positional table of control ids to CSystemPage, which supplies the page's whole
 * behaviour.
 */
#include "di3420_sys_set_dlg.h"

namespace {

constexpr SystemPageIds kControls{1196, 1197, 1198, 1199, 1194, 1195, 0, 1200, 1201, "langue"};

}  // namespace

CDi3420_SysSetDlg::CDi3420_SysSetDlg(CStationContainer& container)
    : CSystemPage(container, kControls) {
    setObjectName(QStringLiteral("CDi3420_SysSetDlg"));
}
