/*
 * Passes one row of control ids, for one channel, to the shared soldering page and adds no
 * behaviour itself.
 */
#include "di3420_text_dlg.h"

#include <array>

namespace {

const std::array<OperationChannelIds, 1> kControls{{
    {1179, 1180, 0, 1182, 1184, 1185, 1187, {1189, 1190, 1191}, 1193},
}};

}  // namespace

CDi3420_TextDlg::CDi3420_TextDlg(CStationContainer& container)
    : CSolderingOperationPage(container, kControls) {
    setObjectName(QStringLiteral("CDi3420_TextDlg"));
}
