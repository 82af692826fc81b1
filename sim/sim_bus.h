#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "request_log.h"
#include "sim_clock.h"
#include "sim_station.h"

// Stations with their own addresses on one line. A request reaches the station with its
// address; a request to an address nobody has gets no reply. Every transport (in-process,
// pseudo terminal, UDP) serves one bus; all calls are thread-safe.
class SimBus {
  public:
    explicit SimBus(std::shared_ptr<SimClock> clock = std::make_shared<SteadySimClock>());

    // Adds a station, replacing one at the same address. False for an unknown model or an
    // address outside 0..255.
    bool AddStation(int model, int address, SimRates rates = {});
    bool RemoveStation(int address);
    std::vector<int> Addresses() const;

    // Runs fn on the station under the bus lock, so it never races an exchange.
    // False when no station has that address.
    bool WithStation(int address, const std::function<void(SimStation&)>& fn);
    void ForEachStation(const std::function<void(SimStation&)>& fn);

    // nullptr stops logging.
    void SetRequestLog(std::unique_ptr<RequestLog> log);
    // Called with every reply a station sends, under the bus lock; an empty function stops it.
    using ReplyTap = std::function<void(int address, const ReplyWire& wire)>;
    void SetReplyTap(ReplyTap tap);

    // Answers one request payload: address byte, then the command text.
    ReplyWire Exchange(std::span<const uint8_t> payload);

    SimClock& Clock() { return *clock_; }

  private:
    mutable std::mutex lock_;
    std::shared_ptr<SimClock> clock_;
    std::map<int, std::unique_ptr<SimStation>> stations_;
    std::unique_ptr<RequestLog> log_;
    ReplyTap tap_;
};
