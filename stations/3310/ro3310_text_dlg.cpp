/*
 * Gives the shared soldering page the ids of its one channel, and lets Enter set the temperature
 * only while that channel's edit has the focus.
 */
#include "ro3310_text_dlg.h"

#include <QLineEdit>

#include <array>

namespace {

const std::array<OperationChannelIds, 1> kControls{{
    {1225, 1226, 1278, 1228, 1232, 1233, 1230, {1235, 1236, 1237}, 1239},
}};

}  // namespace

CRo3310_TextDlg::CRo3310_TextDlg(CStationContainer& container)
    : CSolderingOperationPage(container, kControls) {
    setObjectName(QStringLiteral("CRo3310_TextDlg"));
}

void CRo3310_TextDlg::OnOK() {
    // Enter anywhere else on the page does nothing.
    COperationChannel* channel = ChannelAt(0);
    // The null test comes first because the focus test goes through the channel.
    if (channel != nullptr && channel->SetTempeEdit()->hasFocus()) {
        channel->OnSet();
    }
}
