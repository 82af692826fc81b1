#include "da3480_text_dlg.h"

#include "placeholder_label.h"

CDa3480_TextDlg::CDa3480_TextDlg(CStationContainer& container) : CPollingPage(container) {
    setObjectName(QStringLiteral("CDa3480_TextDlg"));
    AddPlaceholderLabel(*this);
}
