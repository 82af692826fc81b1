#include "ri7640_graphic_dlg.h"

#include "placeholder_label.h"

CRi7640_GraphicDlg::CRi7640_GraphicDlg(CStationContainer& container) : CPollingPage(container) {
    setObjectName(QStringLiteral("CRi7640_GraphicDlg"));
    AddPlaceholderLabel(*this);
}
