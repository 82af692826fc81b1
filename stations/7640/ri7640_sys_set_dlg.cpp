#include "ri7640_sys_set_dlg.h"

#include "placeholder_label.h"

CRi7640_SysSetDlg::CRi7640_SysSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CRi7640_SysSetDlg"));
    AddPlaceholderLabel(*this);
}
