#include "ri7640_text_dlg.h"

#include "placeholder_label.h"

CRi7640_TextDlg::CRi7640_TextDlg(CStationContainer& container) : CPollingPage(container) {
    setObjectName(QStringLiteral("CRi7640_TextDlg"));
    AddPlaceholderLabel(*this);
}
