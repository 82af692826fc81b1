#include "ro3310_text_set_dlg.h"

#include "placeholder_label.h"

CRo3310_TextSetDlg::CRo3310_TextSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CRo3310_TextSetDlg"));
    AddPlaceholderLabel(*this);
}
