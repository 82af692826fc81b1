/*
 * Gives the shared soldering page two rows of control ids, one per channel, with channel 1 first;
 * it adds no behaviour itself.
 */
#include "da3480_text_dlg.h"

#include <array>

namespace {

const std::array<OperationChannelIds, 2> kControls{{
    {1124, 1176, 0, 1126, 1128, 1129, 1131, {1133, 1134, 1135}, 1149},
    {1136, 1177, 0, 1138, 1140, 1141, 1143, {1145, 1146, 1147}, 1151},
}};

}  // namespace

CDa3480_TextDlg::CDa3480_TextDlg(CStationContainer& container)
    : CSolderingOperationPage(container, kControls) {
    setObjectName(QStringLiteral("CDa3480_TextDlg"));
}
