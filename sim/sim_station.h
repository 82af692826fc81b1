#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "sim_dynamics.h"
#include "sim_faults.h"
#include "sim_state.h"

// What a station did with one request, for the bus and its log.
struct SimServed {
    ReplyWire wire;
    const char* fault = "none";
    char verdict = 0;  // 'P' or 'N' when a reply payload was made, else 0
};

// One simulated station: its model, address, state, dynamics and the fault it shows.
class SimStation {
  public:
    SimStation(const SimModelInfo& info, int address, SimRates rates = {});

    int Address() const { return address_; }
    int Model() const { return info_->number; }
    const SimModelInfo& Info() const { return *info_; }
    SimStationState& State() { return state_; }
    const SimStationState& State() const { return state_; }

    void SetFault(const SimFault& fault) { fault_ = fault; }
    void ClearFault() { fault_ = SimFault{}; }
    const SimFault& Fault() const { return fault_; }

    // Channel 1..3; code 0 ("no tool") to 15.
    bool SetTool(int channel, int code);
    // Forces a run-state code (e.g. 2 "H-E", 10 "E-0") on channel 1..3; 0 clears it.
    bool SetErrorState(int channel, int code);
    // Switches the unit as "C410"/"C411" would.
    void SetUnit(int unit);

    // Moves the dynamics on to the monotonic time `now` (the first call only sets the origin).
    void AdvanceTo(std::chrono::milliseconds now);
    // Answers one command text at time `now`.
    SimServed Serve(std::string_view text, std::chrono::milliseconds now);

  private:
    const SimModelInfo* info_;
    int address_;
    SimRates rates_;
    SimStationState state_;
    SimFault fault_;
    std::optional<std::chrono::milliseconds> lastUpdate_;
};
