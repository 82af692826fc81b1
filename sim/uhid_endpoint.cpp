/*
 * Presents a station to the kernel as a USB HID device by exchanging uhid events over one
 * descriptor. Begin must succeed first: it opens the descriptor, creates the device and waits
 * until its hidraw node can be found. After that ReceiveOutput takes in one kernel event per call
 * and SendInput writes one report back. The unique string made in the constructor links the two
 * halves of Begin, since it goes into the device and is then searched for in sysfs.
 */
#include "uhid_endpoint.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "hid_backend.h"
#include "sim_hid_station.h"

namespace {

constexpr uint16_t kBusUsb = 0x03;

// A signal that interrupts the write only causes another try. An event counts as written only when
// the whole structure went out, so a short write is reported as a failure too.
bool WriteEvent(int fd, const uhid_event& event) {
    for (;;) {
        const ssize_t n = ::write(fd, &event, sizeof event);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n == static_cast<ssize_t>(sizeof event);
    }
}

}  // namespace

UhidEndpoint::UhidEndpoint(std::string devicePath)
    : devicePath_(std::move(devicePath)), uniq_("zr_sim-" + std::to_string(::getpid())) {}

UhidEndpoint::~UhidEndpoint() {
    // fd_ is set as soon as the open in Begin succeeds, so this also runs when a later step of
    // Begin failed.
    if (fd_ >= 0) {
        uhid_event event{};
        event.type = UHID_DESTROY;
        WriteEvent(fd_, event);
        ::close(fd_);
    }
}

bool UhidEndpoint::Begin(std::string* error) {
    // Non-blocking, so that ReceiveOutput returns false at once when no event is waiting instead
    // of holding up its thread.
    fd_ = ::open(devicePath_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        *error = "cannot open " + devicePath_ + ": " + std::strerror(errno) +
                 (errno == EACCES ? " (uhid needs root)" : "") +
                 (errno == ENOENT ? " (load the uhid module: modprobe uhid)" : "");
        return false;
    }
    uhid_event event{};
    event.type = UHID_CREATE2;
    auto& create = event.u.create2;
    std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name, "ZR station (zr_sim)");
    std::snprintf(reinterpret_cast<char*>(create.uniq), sizeof create.uniq, "%s", uniq_.c_str());
    const std::vector<uint8_t> descriptor = SimHidReportDescriptor(kHidReportData);
    create.rd_size = static_cast<uint16_t>(descriptor.size());
    std::copy(descriptor.begin(), descriptor.end(), create.rd_data);
    create.bus = kBusUsb;
    create.vendor = kStationVendorId;
    create.product = kStationProductId;
    if (!WriteEvent(fd_, event)) {
        *error = "cannot create the uhid device: " + std::string(std::strerror(errno));
        return false;
    }
    // The kernel makes the hidraw node once its driver bound the device, and devtmpfs the
    // device file a moment later.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Both tests are needed: sysfs can already list the node while its file under /dev is still
    // absent. The deadline is checked only after a failed look, so at least one look is made.
    while ((hidrawNode_ = FindHidrawNode()).empty() || ::access(hidrawNode_.c_str(), F_OK) != 0) {
        if (std::chrono::steady_clock::now() > until) {
            *error = "the uhid device got no hidraw node (is hidraw in the kernel?)";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Returns an empty string while no entry matches. The error code passed to the iterator turns a
// directory that cannot be opened into an empty range, so Begin just tries again.
std::string UhidEndpoint::FindHidrawNode() const {
    std::error_code failure;
    for (const auto& entry : std::filesystem::directory_iterator("/sys/class/hidraw", failure)) {
        std::ifstream uevent(entry.path() / "device" / "uevent");
        std::string line;
        while (std::getline(uevent, line)) {
            // For process 4242 the line sought is "HID_UNIQ=zr_sim-4242"; found under hidraw3, it
            // gives "/dev/hidraw3". Comparing the whole line keeps process 42 from matching it.
            if (line == "HID_UNIQ=" + uniq_) {
                return "/dev/" + entry.path().filename().string();
            }
        }
    }
    return {};
}

// False means only that there is no report to hand on: nothing was waiting, the read failed, or
// the event was of another kind and has been dealt with here.
bool UhidEndpoint::ReceiveOutput(std::vector<uint8_t>* report) {
    uhid_event event{};
    const ssize_t n = ::read(fd_, &event, sizeof event);
    if (n <= 0) {
        return false;
    }
    switch (event.type) {
        case UHID_OUTPUT: {
            // hidraw hands the report over with its id byte in front (0: the station numbers
            // none of its reports).
            const auto& output = event.u.output;
            // The size must cover at least the id byte, or the range copied below would start past
            // its end.
            if (output.rtype != UHID_OUTPUT_REPORT || output.size < 1) {
                return false;
            }
            const size_t size = std::min<size_t>(output.size, sizeof output.data);
            // A size of 65 gives a report of 64 bytes; a size of 1 gives an empty one.
            report->assign(output.data + 1, output.data + size);
            return true;
        }
        // The kernel holds the requester until a reply with the same id arrives, so even a refusal
        // has to be sent.
        case UHID_GET_REPORT: {
            uhid_event reply{};
            reply.type = UHID_GET_REPORT_REPLY;
            reply.u.get_report_reply.id = event.u.get_report.id;
            reply.u.get_report_reply.err = EIO;  // the station has no feature reports
            WriteEvent(fd_, reply);
            return false;
        }
        case UHID_SET_REPORT: {
            uhid_event reply{};
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = event.u.set_report.id;
            reply.u.set_report_reply.err = EIO;
            WriteEvent(fd_, reply);
            return false;
        }
        default:
            return false;  // start, stop, open, close
    }
}

bool UhidEndpoint::SendInput(const std::vector<uint8_t>& report, int /*wakeFd*/) {
    // uhid queues input at once; it never waits for the host side.
    uhid_event event{};
    event.type = UHID_INPUT2;
    // A report longer than the event's data array is cut to fit it.
    const size_t size = std::min(report.size(), sizeof event.u.input2.data);
    event.u.input2.size = static_cast<uint16_t>(size);
    std::copy(report.begin(), report.begin() + static_cast<std::ptrdiff_t>(size),
              event.u.input2.data);
    return WriteEvent(fd_, event);
}
