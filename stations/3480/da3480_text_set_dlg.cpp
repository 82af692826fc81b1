/*
 * Configures the shared parameter page for two channels, one row of ids each. No id repeats within
 * the table, though other pages reuse some of them.
 */
#include "da3480_text_set_dlg.h"

#include <array>

namespace {

const std::array<ChannelParameterIds, 2> kControls{{
    {1137, 1138, 1143, 1144, 1139, 1141, 1142, {1145, 1146, 1147}, 1148, 1152, 1151, 1153},
    {1165, 1166, 1174, 1175, 1168, 1171, 1172, {1177, 1178, 1179}, 1180, 1188, 1186, 1189},
}};

}  // namespace

CDa3480_TextSetDlg::CDa3480_TextSetDlg(CStationContainer& container)
    : CChannelParameterPage(container, kControls) {
    setObjectName(QStringLiteral("CDa3480_TextSetDlg"));
}
