/*
 * Runs simulated stations behind pseudo-terminals and hands out bus configurations whose ports
 * lead to them. Servers and configurations are kept in two lists that grow together, so one index
 * addresses the same bus in both.
 */
#include "simulated_buses.h"

#include <string>

#include "model_table.h"
#include "pty_server.h"
#include "sim_bus.h"

// The order of the members matters: the server is built on the bus and must be destroyed before
// it.
struct SimulatedBuses::Served {
    explicit Served(WirePace pace) : server(bus, pace) {}
    SimBus bus;
    PtyServer server;
};

SimulatedBuses::SimulatedBuses(WirePace pace) : pace_(pace) {}

SimulatedBuses::~SimulatedBuses() {
    for (auto& served : served_) {
        served->server.Stop();
    }
}

bool SimulatedBuses::Add(const BusConfig& bus, QString* error) {
    auto served = std::make_unique<Served>(pace_);
    for (const StationConfig& s : bus.stations) {
        served->bus.AddStation(s.modelNumber, s.address);
    }
    std::string why;
    if (!served->server.Start(&why)) {
        if (error != nullptr) {
            *error = QString::fromStdString(why);
        }
        return false;
    }
    // Reached only after a successful start, so a failed Add leaves both lists unchanged.
    BusConfig config = bus;
    config.kind = TransportKind::Rs232;
    config.port = QString::fromStdString(served->server.SlavePath());
    configs_.push_back(config);
    served_.push_back(std::move(served));
    return true;
}

SimBus& SimulatedBuses::Bus(size_t index) {
    return served_.at(index)->bus;
}

void SimulatedBuses::Unplug(size_t index) {
    // The entry stays in the list, so the other indexes hold and Bus(index) still works.
    served_.at(index)->server.Stop();
}

std::vector<BusConfig> DemoBusLayout() {
    std::vector<BusConfig> buses;
    for (const int number : {3480, 7640, 3420, 3310}) {
        BusConfig bus;
        bus.name = QStringLiteral("demo%1").arg(number);
        for (const int address : {1, 2}) {
            bus.stations.push_back({*ModelOfNumber(number), number, address});
        }
        buses.push_back(bus);
    }
    return buses;
}
