#include "ri7640_gra_set_dlg.h"

#include "placeholder_label.h"

CRi7640_GraSetDlg::CRi7640_GraSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CRi7640_GraSetDlg"));
    AddPlaceholderLabel(*this);
}
