/*
 * Runs one simulated bus per model and serves it twice, over a pseudo-terminal and over UDP, so
 * both ways reach the same stations. Start fills the list in table order, and both port lists keep
 * that order, so an index means the same model in each. Before Start the lists are empty.
 */
#include "demo_stations.h"

#include <string>

#include "pty_server.h"
#include "sim_bus.h"
#include "udp_server.h"

namespace {

struct DemoModel {
    int number;
    const char* name;
};

// The model selector's order.
constexpr DemoModel kDemoModels[] = {
    {3480, "DA3480"}, {7640, "RI7640"}, {3420, "DI3420"}, {3310, "RO3310"}};
// Addresses 0..3 on each bus, so that ranges can be tried too.
constexpr int kDemoAddresses = 4;

}  // namespace

// The bus comes first because both servers are built on it; members are destroyed in reverse, so
// it goes last. Each set lives on the heap and keeps its address when the vector grows.
struct DemoStations::Served {
    QString name;
    SimBus bus;
    PtyServer server{bus};
    UdpServer udp{bus};
};

DemoStations::DemoStations() = default;

// Defined here because destroying the list needs the complete Served type, which the header only
// declares.
DemoStations::~DemoStations() {
    for (auto& served : served_) {
        served->server.Stop();
        served->udp.Stop();
    }
}

bool DemoStations::Start(QString* error) {
    for (const DemoModel& model : kDemoModels) {
        auto served = std::make_unique<Served>();
        served->name = QString::fromLatin1(model.name);
        for (int address = 0; address < kDemoAddresses; ++address) {
            served->bus.AddStation(model.number, address);
        }
        std::string why;
        if (!served->server.Start(&why)) {
            if (error != nullptr) {
                *error = QString::fromStdString(why);
            }
            return false;
        }
        // Loopback only, on a free port.
        if (!served->udp.Start("127.0.0.1", 0, &why)) {
            if (error != nullptr) {
                *error = QString::fromStdString(why);
            }
            return false;
        }
        // Added only once both servers run, so the port lists never show a half-started bus. After
        // a failure, earlier buses keep running until destruction.
        served_.push_back(std::move(served));
    }
    return true;
}

QList<QPair<QString, QString>> DemoStations::Ports() const {
    QList<QPair<QString, QString>> ports;
    for (const auto& served : served_) {
        const QString path = QString::fromStdString(served->server.SlavePath());
        // Gives, for example, "/dev/pts/5 (simulated DA3480)" as the text and the bare path as the
        // value.
        ports.append({QStringLiteral("%1 (simulated %2)").arg(path, served->name), path});
    }
    return ports;
}

QList<uint16_t> DemoStations::UdpPorts() const {
    QList<uint16_t> ports;
    for (const auto& served : served_) {
        ports.append(served->udp.Port());
    }
    return ports;
}
