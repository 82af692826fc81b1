#include "ro3310_text_dlg.h"

#include "placeholder_label.h"

CRo3310_TextDlg::CRo3310_TextDlg(CStationContainer& container) : CPollingPage(container) {
    setObjectName(QStringLiteral("CRo3310_TextDlg"));
    AddPlaceholderLabel(*this);
}
