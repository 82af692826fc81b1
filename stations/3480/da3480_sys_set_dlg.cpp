#include "da3480_sys_set_dlg.h"

#include "placeholder_label.h"

CDa3480_SysSetDlg::CDa3480_SysSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CDa3480_SysSetDlg"));
    AddPlaceholderLabel(*this);
}
