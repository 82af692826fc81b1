#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class PtyServer;
class SimBus;

// The console's embedded default: one simulated station bus per model, each on a
// pseudo-terminal and on UDP at 127.0.0.1, served in this process until it ends.
class DemoStations {
  public:
    DemoStations();
    ~DemoStations();
    DemoStations(const DemoStations&) = delete;
    DemoStations& operator=(const DemoStations&) = delete;

    // Starts the buses; false (with the reason) when no pseudo-terminal could be had.
    bool Start(QString* error);
    // (text for the port selector, slave path), in the model selector's order.
    QList<QPair<QString, QString>> Ports() const;
    // The UDP port of each bus on 127.0.0.1, in the model selector's order.
    QList<uint16_t> UdpPorts() const;

  private:
    struct Served;
    std::vector<std::unique_ptr<Served>> served_;
};
