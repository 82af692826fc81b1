/*
 * Hands this model's control ids to CSystemPage and adds nothing but the object name.
 */
#include "ri7640_sys_set_dlg.h"

namespace {

constexpr SystemPageIds kControls{1040, 1041, 1042, 1043, 1044, 1045, 1173, 1175, 1174, "Langue"};

}  // namespace

CRi7640_SysSetDlg::CRi7640_SysSetDlg(CStationContainer& container)
    : CSystemPage(container, kControls) {
    setObjectName(QStringLiteral("CRi7640_SysSetDlg"));
}
