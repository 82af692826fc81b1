#include "di3420_text_dlg.h"

#include "placeholder_label.h"

CDi3420_TextDlg::CDi3420_TextDlg(CStationContainer& container) : CPollingPage(container) {
    setObjectName(QStringLiteral("CDi3420_TextDlg"));
    AddPlaceholderLabel(*this);
}
