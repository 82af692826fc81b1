/*
 * Configures the shared parameter page for a single channel through one row of ids, which must
 * keep the field order of ChannelParameterIds.
 */
#include "di3420_text_set_dlg.h"

#include <array>

namespace {

const std::array<ChannelParameterIds, 1> kControls{{
    {1204, 1205, 1207, 1208, 1210, 1212, 1213, {1215, 1216, 1217}, 1218, 1223, 1222, 1224},
}};

}  // namespace

CDi3420_TextSetDlg::CDi3420_TextSetDlg(CStationContainer& container)
    : CChannelParameterPage(container, kControls) {
    setObjectName(QStringLiteral("CDi3420_TextSetDlg"));
}
