/*
 * Plays a USB HID device in memory. An output report written to a connection is fed to a frame
 * reader, completed requests go to the bus, and the reply is cut into input reports that queue
 * until Read takes them. The station and its connections share one State under one lock, with a
 * condition variable to wake blocked reads and writes. A session number ties a connection to the
 * plug-in it was opened in, so a replug ends it. The monitor's listener has its own lock and runs
 * without the state lock held.
 */
#include "sim_hid_station.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "request_frame_reader.h"

namespace {

using Clock = std::chrono::steady_clock;

// `ready` is the earliest time Read may hand the report out; a pause in a reply becomes a later
// time here, so queueing itself does not sleep.
struct InputReport {
    std::vector<uint8_t> bytes;
    Clock::time_point ready;
};

}  // namespace

std::vector<uint8_t> SimHidReportDescriptor(int outputDataBytes) {
    // The count fills a one-byte item, so it must lie in 0..255; 64 becomes 0x40.
    const auto count = static_cast<uint8_t>(outputDataBytes);
    return {
        0x06, 0x00,  0xFF,  // Usage Page (vendor defined)
        0x09, 0x01,         // Usage 1
        0xA1, 0x01,         // Collection (application)
        0x15, 0x00,         //   Logical Minimum 0
        0x26, 0xFF,  0x00,  //   Logical Maximum 255
        0x75, 0x08,         //   Report Size 8
        0x95, 0x40,         //   Report Count 64
        0x09, 0x02,         //   Usage 2
        0x81, 0x02,         //   Input (data, variable, absolute)
        0x95, count,        //   Report Count
        0x09, 0x03,         //   Usage 3
        0x91, 0x02,         //   Output (data, variable, absolute)
        0xC0,               // End Collection
    };
}

// Held by shared_ptr, so a connection that outlasts the station still has valid state. The bus is
// held by plain reference and must outlive both.
struct SimHidStation::State {
    mutable std::mutex lock;
    std::condition_variable changed;
    bool plugged = true;
    uint64_t session = 1;  // a new one with every plug-in
    uint16_t vendorId = kStationVendorId;
    uint16_t productId = kStationProductId;
    int outputReportLength = kHidReportLength;
    bool permissionDenied = false;
    int writesLeft = -1;  // negative: no limit
    int openCount = 0;
    int readCalls = 0;
    int writeCalls = 0;
    int writeWaits = 0;
    std::vector<HidDeviceInfo> others;
    RequestFrameReader reader;
    std::deque<InputReport> input;
    std::vector<std::vector<uint8_t>> output;
};

class SimHidStation::Connection final : public IHidConnection {
  public:
    Connection(SimBus& bus, std::shared_ptr<State> state, uint64_t session)
        : bus_(bus), state_(std::move(state)), session_(session) {}

    // Returns 1 when a report would be taken, 0 on timeout and -1 when the connection is gone. It
    // leaves writesLeft as it is, so a 1 reserves nothing.
    int WaitWritable(int waitMs) override {
        std::unique_lock lock(state_->lock);
        ++state_->writeWaits;
        state_->changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                                 [this] { return Gone() || state_->writesLeft != 0; });
        if (Gone()) {
            return -1;
        }
        return state_->writesLeft != 0 ? 1 : 0;
    }

    // With writesLeft at 2, two writes pass (2 to 1 to 0) and a third waits out waitMs and returns
    // 0, unless StallWritesAfter or an unplug wakes it first.
    int Write(const uint8_t* report, size_t length, int waitMs) override {
        std::unique_lock lock(state_->lock);
        ++state_->writeCalls;
        state_->changed.wait_for(lock, std::chrono::milliseconds(waitMs),
                                 [this] { return Gone() || state_->writesLeft != 0; });
        if (Gone()) {
            return -1;
        }
        if (state_->writesLeft == 0) {
            return 0;
        }
        if (state_->writesLeft > 0) {
            --state_->writesLeft;
        }
        state_->output.emplace_back(report, report + length);
        // Byte 0 is the report id and not part of a frame. One report may complete several
        // requests; their replies are queued in order.
        if (length > 1) {
            for (const SimBytes& request : state_->reader.Feed(report + 1, length - 1)) {
                QueueReply(bus_.Exchange(request));
            }
        }
        return static_cast<int>(length);
    }

    int Read(uint8_t* report, size_t room, int waitMs) override {
        std::unique_lock lock(state_->lock);
        ++state_->readCalls;
        const auto until = Clock::now() + std::chrono::milliseconds(waitMs);
        for (;;) {
            if (Gone()) {
                return -1;
            }
            const auto now = Clock::now();
            if (!state_->input.empty() && state_->input.front().ready <= now) {
                break;
            }
            if (now >= until) {
                return 0;
            }
            // Sleeps to the deadline or the front report's ready time, whichever is sooner: with
            // 100 ms allowed and a report ready in 20, it wakes after 20. An earlier notify just
            // runs the checks again.
            const auto wake =
                state_->input.empty() ? until : std::min(until, state_->input.front().ready);
            state_->changed.wait_until(lock, wake);
        }
        const std::vector<uint8_t> bytes = std::move(state_->input.front().bytes);
        state_->input.pop_front();
        // The report is already off the queue, so bytes beyond `room` are lost, not kept for the
        // next Read.
        const size_t count = std::min(room, bytes.size());
        std::memcpy(report, bytes.data(), count);
        return static_cast<int>(count);
    }

  private:
    // Call with the lock held. `plugged` is not enough: a connection from session 1 that slept
    // through Unplug and Plug finds it true, but the session is now 2.
    bool Gone() const { return !state_->plugged || state_->session != session_; }

    // The reply's bytes in 64-byte reports; a pause of the station delays the reports after it.
    void QueueReply(const ReplyWire& wire) {
        // Pauses add up from now, and a report takes the time of its last reply byte. Three
        // one-byte pieces with pauses of 0, 10 and 10 ms share one report, ready after 20 ms.
        auto ready = Clock::now();
        // A report opens with the id byte 0, which kHidReportLength counts. A 100-byte reply gives
        // one report of 64 bytes and one of 36 plus 28 zeros.
        std::vector<uint8_t> report(1, 0);
        for (const ReplyPiece& piece : wire) {
            ready += piece.pauseBefore;
            for (const uint8_t byte : piece.bytes) {
                report.push_back(byte);
                if (report.size() == static_cast<size_t>(kHidReportLength)) {
                    state_->input.push_back({std::move(report), ready});
                    report.assign(1, 0);
                }
            }
        }
        // Size 1 means just the id, so a silent station, or a reply that exactly fills its last
        // report, adds no blank one.
        if (report.size() > 1) {
            report.resize(kHidReportLength, 0);
            state_->input.push_back({std::move(report), ready});
        }
        state_->changed.notify_all();
    }

    SimBus& bus_;
    std::shared_ptr<State> state_;
    const uint64_t session_;
};

SimHidStation::SimHidStation(SimBus& bus, std::string path)
    : bus_(bus), path_(std::move(path)), state_(std::make_shared<State>()) {}

SimHidStation::~SimHidStation() {
    Stop();
}

std::vector<HidDeviceInfo> SimHidStation::Enumerate() {
    std::lock_guard lock(state_->lock);
    std::vector<HidDeviceInfo> devices = state_->others;
    if (state_->plugged) {
        devices.push_back({state_->vendorId, state_->productId, path_});
    }
    return devices;
}

std::vector<uint8_t> SimHidStation::ReportDescriptor(const std::string& path) {
    std::lock_guard lock(state_->lock);
    if (path != path_) {
        return SimHidReportDescriptor(8);
    }
    return state_->plugged ? SimHidReportDescriptor(state_->outputReportLength - 1)
                           : std::vector<uint8_t>{};
}

std::unique_ptr<IHidConnection> SimHidStation::Open(const std::string& path, HidOpenError* error) {
    std::lock_guard lock(state_->lock);
    *error = HidOpenError::Failed;
    if (path != path_ || !state_->plugged) {
        return nullptr;
    }
    if (state_->permissionDenied) {
        *error = HidOpenError::NoPermission;
        return nullptr;
    }
    *error = HidOpenError::None;
    ++state_->openCount;
    return std::make_unique<Connection>(bus_, state_, state_->session);
}

// Replaces the former listener. A station that is already plugged in is not announced; Enumerate
// finds it.
bool SimHidStation::Start(Listener listener) {
    std::lock_guard lock(listenerLock_);
    listener_ = std::move(listener);
    return true;
}

void SimHidStation::Stop() {
    std::lock_guard lock(listenerLock_);
    listener_ = nullptr;
}

// The listener runs under listenerLock_, which is not recursive, so it must not call Start, Stop,
// Plug or Unplug from within.
void SimHidStation::Announce(const HidDeviceEvent& event) {
    std::lock_guard lock(listenerLock_);
    if (listener_) {
        listener_(event);
    }
}

void SimHidStation::Plug() {
    HidDeviceEvent event;
    {
        // The event is filled under the lock but announced after its release, so the listener can
        // call Open or Enumerate without a deadlock.
        std::lock_guard lock(state_->lock);
        state_->plugged = true;
        ++state_->session;
        event = {HidDeviceEvent::Kind::Arrival, state_->vendorId, state_->productId, path_};
    }
    state_->changed.notify_all();
    Announce(event);
}

void SimHidStation::Unplug() {
    HidDeviceEvent event;
    {
        std::lock_guard lock(state_->lock);
        state_->plugged = false;
        // Undelivered replies and a half-read request are dropped, so they do not reach the next
        // session.
        state_->input.clear();
        state_->reader = RequestFrameReader();
        event = {HidDeviceEvent::Kind::Removal, state_->vendorId, state_->productId, path_};
    }
    state_->changed.notify_all();
    Announce(event);
}

bool SimHidStation::IsPlugged() const {
    std::lock_guard lock(state_->lock);
    return state_->plugged;
}

void SimHidStation::AnnounceOther(HidDeviceEvent event) {
    Announce(event);
}

void SimHidStation::SetIds(uint16_t vendorId, uint16_t productId) {
    std::lock_guard lock(state_->lock);
    state_->vendorId = vendorId;
    state_->productId = productId;
}

void SimHidStation::SetOutputReportLength(int bytesWithId) {
    std::lock_guard lock(state_->lock);
    // This changes the descriptor alone; Write does not compare a report's length with it.
    state_->outputReportLength = bytesWithId;
}

void SimHidStation::SetPermissionDenied(bool denied) {
    std::lock_guard lock(state_->lock);
    state_->permissionDenied = denied;
}

void SimHidStation::AddOtherDevice(HidDeviceInfo info) {
    std::lock_guard lock(state_->lock);
    state_->others.push_back(std::move(info));
}

void SimHidStation::StallWritesAfter(int reports) {
    {
        std::lock_guard lock(state_->lock);
        state_->writesLeft = reports < 0 ? -1 : reports;
    }
    state_->changed.notify_all();
}

void SimHidStation::QueueInputReport(std::vector<uint8_t> report) {
    // Linux drops an input report shorter than the descriptor's: it never reaches hidraw.
    if (report.size() < static_cast<size_t>(kHidReportLength)) {
        return;
    }
    {
        std::lock_guard lock(state_->lock);
        // Ready at once, yet Read looks at the front of the queue, so it still waits behind a
        // delayed reply queued before it.
        state_->input.push_back({std::move(report), Clock::now()});
    }
    state_->changed.notify_all();
}

std::vector<std::vector<uint8_t>> SimHidStation::OutputReports() const {
    std::lock_guard lock(state_->lock);
    return state_->output;
}

int SimHidStation::OpenCount() const {
    std::lock_guard lock(state_->lock);
    return state_->openCount;
}

int SimHidStation::ReadCalls() const {
    std::lock_guard lock(state_->lock);
    return state_->readCalls;
}

int SimHidStation::WriteCalls() const {
    std::lock_guard lock(state_->lock);
    return state_->writeCalls;
}

int SimHidStation::WriteWaits() const {
    std::lock_guard lock(state_->lock);
    return state_->writeWaits;
}
