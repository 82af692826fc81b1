#include "di3420_text_set_dlg.h"

#include "placeholder_label.h"

CDi3420_TextSetDlg::CDi3420_TextSetDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CDi3420_TextSetDlg"));
    AddPlaceholderLabel(*this);
}
