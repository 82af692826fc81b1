/*
 * Hands the shared parameter page one row of control ids for its one channel; the values are
 * positional, so their order matters.
 */
#include "ro3310_text_set_dlg.h"

#include <array>

namespace {

const std::array<ChannelParameterIds, 1> kControls{{
    {1249, 1250, 1252, 1253, 1255, 1257, 1258, {1260, 1261, 1262}, 1263, 1268, 1266, 1269},
}};

}  // namespace

CRo3310_TextSetDlg::CRo3310_TextSetDlg(CStationContainer& container)
    : CChannelParameterPage(container, kControls) {
    setObjectName(QStringLiteral("CRo3310_TextSetDlg"));
}
