#include "di3420_sys_set_dlg.h"

#include "placeholder_label.h"

CDi3420_SysSetDlg::CDi3420_SysSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CDi3420_SysSetDlg"));
    AddPlaceholderLabel(*this);
}
