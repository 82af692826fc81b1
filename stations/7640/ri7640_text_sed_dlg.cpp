#include "ri7640_text_sed_dlg.h"

#include "placeholder_label.h"

CRi7640_TextSedDlg::CRi7640_TextSedDlg(CStationContainer& container) : CStationPage(container) {
    setObjectName(QStringLiteral("CRi7640_TextSedDlg"));
    AddPlaceholderLabel(*this);
}
