#include "ro3310_sys_set_dlg.h"

#include "placeholder_label.h"

CRo3310_SysSetDlg::CRo3310_SysSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CRo3310_SysSetDlg"));
    AddPlaceholderLabel(*this);
}
