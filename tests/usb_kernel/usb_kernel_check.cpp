// Checks on a real kernel what the USB link relies on; run by scripts/test-usb-kernel.sh inside
// its guest. Each mode prints "pass: ..." or "FAIL: ..." lines and exits 0 only when all passed.
//   follow PLUG UNPLUG   the console's way of following a station: udev monitor, open on
//                        arrival, close on removal, over hidapi; PLUG and UNPLUG are shell
//                        commands that plug the station in and pull it out
//   reports              which input reports reach hidraw, against a uhid device of its own
//   stale                a reply that came after its exchange gave up waits in hidraw; the next
//                        exchange gets its own reply (zr_sim must delay the first reply, once,
//                        beyond a second)
//   no-udevd             the udev monitor started while no udev daemon runs warns of it
//   descriptor           writes the station's report descriptor (for the gadget's configfs)
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "hid_device.h"
#include "hid_transport.h"
#include "hidapi_backend.h"
#include "link_frame.h"
#include "sim_hid_station.h"
#include "udev_monitor.h"
#include "uhid_endpoint.h"

namespace {

using namespace std::chrono_literals;

int failures = 0;

void Check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "pass" : "FAIL", what.c_str());
    std::fflush(stdout);
    failures += ok ? 0 : 1;
}

// Events of the station, as the monitor's thread reports them.
class StationEvents {
  public:
    void Push(const HidDeviceEvent& event) {
        if (event.vendorId != kStationVendorId || event.productId != kStationProductId) {
            return;
        }
        std::lock_guard lock(lock_);
        events_.push_back(event.kind);
        changed_.notify_all();
    }
    bool WaitFor(HidDeviceEvent::Kind kind, std::chrono::milliseconds bound) {
        std::unique_lock lock(lock_);
        const bool seen = changed_.wait_for(lock, bound, [&] {
            while (!events_.empty() && events_.front() != kind) {
                events_.pop_front();
            }
            return !events_.empty();
        });
        if (seen) {
            events_.pop_front();
        }
        return seen;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<HidDeviceEvent::Kind> events_;
};

// One exchange with the station at address 0: the reply's payload, or empty.
std::string Exchange(HidTransport& transport, const std::string& command, int timeoutSeconds = 1) {
    std::vector<uint8_t> request{0};
    request.insert(request.end(), command.begin(), command.end());
    if (transport.HidSend(request.data(), static_cast<int>(request.size()), timeoutSeconds) < 0) {
        return {};
    }
    uint8_t reply[kReceiveBufferMin] = {};
    int length = 0;
    if (transport.HidReceive(reply, &length, timeoutSeconds) < 0 || length < 4) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(reply), static_cast<size_t>(length));
}

bool IsStatusReply(const std::string& payload) {
    return payload.size() > 4 && payload.compare(1, 3, "P10") == 0;
}

int Follow(const std::string& plug, const std::string& unplug) {
    HidapiBackend backend;
    HidDevice device(backend);
    HidTransport transport(device);
    StationEvents events;
    UdevHidMonitor monitor;
    monitor.SetProblemListener(
        [](const std::string& problem) { std::printf("monitor: %s\n", problem.c_str()); });
    Check(monitor.Start([&](const HidDeviceEvent& e) { events.Push(e); }), "udev monitor started");
    for (int round = 1; round <= 2; ++round) {
        const std::string n = " (round " + std::to_string(round) + ")";
        Check(std::system(plug.c_str()) == 0, "plugged in" + n);
        Check(events.WaitFor(HidDeviceEvent::Kind::Arrival, 10s), "arrival seen" + n);
        Check(device.FindAndOpen() && device.StartEvents(), "opened on arrival" + n);
        Check(IsStatusReply(Exchange(transport, "C10", 2)), "status exchange after arrival" + n);
        Check(std::system(unplug.c_str()) == 0, "pulled out" + n);
        Check(events.WaitFor(HidDeviceEvent::Kind::Removal, 10s), "removal seen" + n);
        Check(Exchange(transport, "C10", 2).empty(), "exchange after removal fails" + n);
        device.CloseDevice();
        Check(!device.FindAndOpen(), "nothing to open while pulled out" + n);
    }
    monitor.Stop();
    return failures == 0 ? 0 : 1;
}

int Stale() {
    HidapiBackend backend;
    HidDevice device(backend);
    HidTransport transport(device);
    Check(device.FindAndOpen() && device.StartEvents(), "opened the station");
    Check(Exchange(transport, "C10").empty(), "the late reply's exchange gave up");
    std::this_thread::sleep_for(1500ms);  // the late reply now waits in hidraw
    const std::string reply = Exchange(transport, "C1F");
    const std::string code = reply.size() >= 4 ? reply.substr(2, 2) : "none";
    Check(code == "1F", "the next exchange gets its own reply (got the reply to " + code + ")");
    return failures == 0 ? 0 : 1;
}

int NoUdevd() {
    std::mutex lock;
    std::vector<std::string> problems;
    UdevHidMonitor monitor;
    monitor.SetProblemListener([&](const std::string& problem) {
        std::lock_guard held(lock);
        problems.push_back(problem);
    });
    Check(monitor.Start([](const HidDeviceEvent&) {}), "udev monitor started");
    monitor.Stop();
    const bool warned =
        problems.size() == 1 && problems[0].find("no udev daemon") != std::string::npos;
    for (const std::string& problem : problems) {
        std::printf("told: %s\n", problem.c_str());
    }
    Check(warned, "warned that no udev daemon runs");
    return failures == 0 ? 0 : 1;
}

// Reports of other sizes than the descriptor's 64 bytes: what hidraw hands on.
int Reports() {
    UhidEndpoint station;
    std::string error;
    if (!station.Begin(&error)) {
        Check(false, "uhid device: " + error);
        return 1;
    }
    HidapiBackend backend;
    HidDevice device(backend);
    device.SetSecondLength(300ms);
    Check(device.FindAndOpen() && device.StartEvents(), "opened " + station.Describe());
    struct Case {
        const char* name;
        size_t bytes;
        LinkResult expected;
    };
    const Case cases[] = {
        {"63-byte input report never reaches hidraw: time-out", 63, link_result::kTimeout},
        {"65-byte input report arrives over-long: -2", 65, link_result::kTransportFail2},
        {"64-byte input report arrives: 64", 64, kHidReportData},
    };
    for (const Case& c : cases) {
        Check(station.SendInput(std::vector<uint8_t>(c.bytes, 0x06), -1),
              "sent " + std::string(c.name));
        uint8_t data[kHidReportData] = {};
        const LinkResult result = device.ReadReport(data, 1);
        Check(result == c.expected, std::string(c.name) + " (got " + std::to_string(result) + ")");
    }
    return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "follow") {
        return Follow(args[1], args[2]);
    }
    if (args.size() == 1 && args[0] == "stale") {
        return Stale();
    }
    if (args.size() == 1 && args[0] == "no-udevd") {
        return NoUdevd();
    }
    if (args.size() == 1 && args[0] == "descriptor") {
        const std::vector<uint8_t> descriptor = SimHidReportDescriptor(kHidReportData);
        return std::fwrite(descriptor.data(), 1, descriptor.size(), stdout) == descriptor.size()
                   ? 0
                   : 1;
    }
    if (args.size() == 1 && args[0] == "reports") {
        return Reports();
    }
    std::fprintf(stderr,
                 "usage: zr_usb_kernel_check follow PLUG UNPLUG | reports | stale | no-udevd | "
                 "descriptor\n");
    return 2;
}
