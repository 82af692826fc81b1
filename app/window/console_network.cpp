/*
 * Decides where UDP broadcasts go and passes them on, reporting one kind of failure to the user. A
 * demo port overrides an explicit destination, which overrides the broadcaster's own default. In
 * the demo the destination then follows the selected model.
 */
#include "console_network.h"

#include <QLineEdit>

#include "console_core.h"

namespace {

constexpr Ipv4 kDemoHost{127, 0, 0, 1};

}  // namespace

ConsoleNetwork::ConsoleNetwork(uint16_t localPort, std::optional<UdpDestination> broadcastTo,
                               QList<uint16_t> demoPorts)
    : demoPorts_(std::move(demoPorts)) {
    transport_.SetLocalPort(localPort);
    if (broadcastTo) {
        broadcaster_.SetDestination(broadcastTo->address, broadcastTo->port);
    }
    if (!demoPorts_.isEmpty()) {
        // A demo never broadcasts to the real network.
        broadcaster_.SetDestination(kDemoHost, demoPorts_.front());
    }
}

int ConsoleNetwork::Broadcast(const uint8_t* payload, int n, ConsoleCore& core) {
    const int result = broadcaster_.SendBroadcast(payload, n);
    // The text tells this cause apart from other failures, which reach the caller through the
    // result alone.
    if (broadcaster_.LastProblem() == kNoHostAddressText) {
        core.ShowMessage(QString::fromLatin1(kNoHostAddressText), 0);
    }
    return result;
}

void ConsoleNetwork::ShowDemoEndpoint(int modelIndex, QLineEdit* ip, QLineEdit* port) {
    // Outside the demo the list is empty, so every index is refused, as is the -1 of a selector
    // without a selection.
    if (modelIndex < 0 || modelIndex >= demoPorts_.size()) {
        return;
    }
    const uint16_t busPort = demoPorts_.at(modelIndex);
    ip->setText(QString::fromStdString(Ipv4Text(kDemoHost)));
    port->setText(QString::number(busPort));
    broadcaster_.SetDestination(kDemoHost, busPort);
}
