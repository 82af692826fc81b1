#include "da3480_text_set_dlg.h"

#include "placeholder_label.h"

CDa3480_TextSetDlg::CDa3480_TextSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CDa3480_TextSetDlg"));
    AddPlaceholderLabel(*this);
}
