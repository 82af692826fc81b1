/*
 * Routes each request to the station named by its first byte and returns that station's reply. One
 * lock guards stations, log and tap and is held through the whole of Exchange, so requests from
 * several transports are served one after another and logged in that order. Callbacks run under
 * the same lock and must not call back into the locking methods.
 */
#include "sim_bus.h"

#include <string>

SimBus::SimBus(std::shared_ptr<SimClock> clock) : clock_(std::move(clock)) {}

bool SimBus::AddStation(int model, int address, SimRates rates) {
    const SimModelInfo* info = FindSimModel(model);
    // Exchange reads the address from a single byte, so nothing above 255 could be reached.
    if (info == nullptr || address < 0 || address > 255) {
        return false;
    }
    std::lock_guard guard(lock_);
    // A station already at the address is destroyed, and its state with it.
    stations_[address] = std::make_unique<SimStation>(*info, address, rates);
    return true;
}

bool SimBus::RemoveStation(int address) {
    std::lock_guard guard(lock_);
    return stations_.erase(address) > 0;
}

std::vector<int> SimBus::Addresses() const {
    std::lock_guard guard(lock_);
    std::vector<int> addresses;
    for (const auto& [address, station] : stations_) {
        addresses.push_back(address);
    }
    return addresses;
}

bool SimBus::WithStation(int address, const std::function<void(SimStation&)>& fn) {
    std::lock_guard guard(lock_);
    const auto it = stations_.find(address);
    if (it == stations_.end()) {
        return false;
    }
    // The lock is not recursive: calling AddStation or Exchange from fn would lock it twice. The
    // reference must not be kept, since the station may be removed later.
    fn(*it->second);
    return true;
}

void SimBus::ForEachStation(const std::function<void(SimStation&)>& fn) {
    std::lock_guard guard(lock_);
    for (auto& [address, station] : stations_) {
        fn(*station);
    }
}

void SimBus::SetRequestLog(std::unique_ptr<RequestLog> log) {
    std::lock_guard guard(lock_);
    log_ = std::move(log);
}

void SimBus::SetReplyTap(ReplyTap tap) {
    std::lock_guard guard(lock_);
    tap_ = std::move(tap);
}

ReplyWire SimBus::Exchange(std::span<const uint8_t> payload) {
    // Without an address byte there is nobody to ask, and nothing is logged.
    if (payload.empty()) {
        return {};
    }
    const int address = payload[0];
    const std::string text(payload.begin() + 1, payload.end());
    std::lock_guard guard(lock_);
    SimServed served;
    const auto it = stations_.find(address);
    if (it != stations_.end()) {
        served = it->second->Serve(text, clock_->Elapsed());
    }
    // Outside the station lookup, so a request to an address nobody has is logged too.
    if (log_) {
        RequestLogEntry entry;
        entry.time = clock_->WallNow();
        entry.address = address;
        entry.command = text;
        entry.fault = served.fault;
        // A verdict of 0 means no reply; otherwise its character is logged, so 'P' becomes "P".
        entry.reply = served.verdict == 0 ? "none" : std::string(1, served.verdict);
        log_->Append(entry);
    }
    if (tap_ && !served.wire.empty()) {
        // The tap sees the wire before it is moved out to the caller.
        tap_(address, served.wire);
    }
    return std::move(served.wire);
}
