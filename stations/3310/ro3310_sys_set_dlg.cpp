/*
 * Supplies the system page's control ids, positionally in SystemPageIds order; CSystemPage does
 * the rest.
 */
#include "ro3310_sys_set_dlg.h"

namespace {

constexpr SystemPageIds kControls{1241, 1242, 1243, 1244, 1240, 1195, 0, 1245, 1246, "langue"};

}  // namespace

CRo3310_SysSetDlg::CRo3310_SysSetDlg(CStationContainer& container)
    : CSystemPage(container, kControls) {
    setObjectName(QStringLiteral("CRo3310_SysSetDlg"));
}
