#pragma once

#include <QString>

#include <memory>
#include <vector>

#include "gateway_config.h"
#include "wire_pace.h"

class SimBus;

// Simulated station buses, each served on a pseudo-terminal in this process, for the demo, the
// tests and the benchmark: the gateway opens them as it opens real serial buses. With a pace,
// every bus answers with the wire time of a serial line (see WirePace); unpaced by default.
class SimulatedBuses {
  public:
    explicit SimulatedBuses(WirePace pace = {});
    ~SimulatedBuses();
    SimulatedBuses(const SimulatedBuses&) = delete;
    SimulatedBuses& operator=(const SimulatedBuses&) = delete;

    // Adds a bus with these stations and serves it; false with the reason when no
    // pseudo-terminal could be had.
    bool Add(const BusConfig& bus, QString* error);
    // The configuration with each bus's port pointing at its pseudo-terminal.
    const std::vector<BusConfig>& Buses() const { return configs_; }
    SimBus& Bus(size_t index);
    // Ends serving the bus: its line goes away as an unplugged adapter does.
    void Unplug(size_t index);

  private:
    struct Served;
    std::vector<std::unique_ptr<Served>> served_;
    std::vector<BusConfig> configs_;
    WirePace pace_;
};

// The demo's stations: one bus per model with two stations each.
std::vector<BusConfig> DemoBusLayout();
