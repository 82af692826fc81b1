/*
 * Lists HID devices through hidapi, reads their report descriptors and opens them as connections
 * with two handles: hidapi's for reading and a plain descriptor for writing. Open makes both and
 * looks in the report descriptor for report ids, which decides how Read lays out its result.
 * Writes pass to a ReportWriter, whose thread makes the blocking call while WaitWritable, Write
 * and SettleWrite wait for it no longer than their caller asked.
 */
#include "hidapi_backend.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "report_descriptor.h"
#include "report_writer.h"

namespace {

// The write handle: the device opened once more, for writing only, so that a write can be
// waited for with poll() and runs apart from hidapi's read handle.
class WriteHandle {
  public:
    explicit WriteHandle(const std::string& path)
        : fd_(::open(path.c_str(), O_WRONLY | O_CLOEXEC)) {}
    ~WriteHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    WriteHandle(const WriteHandle&) = delete;
    WriteHandle& operator=(const WriteHandle&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

class HidapiConnection final : public IHidConnection {
  public:
    // Takes over the hidapi handle. The parameter is copied into writeHandle_ first and moved into
    // the writer's lambda after that; members are initialised in declaration order, so
    // writeHandle_ has to stay declared before writer_, or it would end up null.
    HidapiConnection(hid_device* device, std::shared_ptr<WriteHandle> writeHandle,
                     bool numberedReports)
        : device_(device),
          writeHandle_(writeHandle),
          writer_([handle = std::move(writeHandle)](const uint8_t* report, size_t length) {
              // The lambda keeps its own share of the handle: a write still in the kernel may
              // outlive this connection, and its descriptor must not be closed and reused under
              // it.
              const ssize_t written = ::write(handle->fd(), report, length);
              return written < 0 ? -errno : static_cast<int>(written);
          }),
          numbered_(numberedReports) {}
    ~HidapiConnection() override { hid_close(device_); }
    HidapiConnection(const HidapiConnection&) = delete;
    HidapiConnection& operator=(const HidapiConnection&) = delete;

    // hidraw says a device is always writable; a report handed over stays in the kernel until
    // the device took it or the kernel gave up. So writable here also means that no earlier
    // report of ours is still there.
    int WaitWritable(int waitMs) override {
        const auto start = std::chrono::steady_clock::now();
        if (!writer_.WaitIdle(waitMs)) {
            return 0;
        }
        // The wait for an earlier report comes out of the same allowance: with waitMs 10 and 4 ms
        // spent, poll gets 6. The max keeps an overrun from turning into a negative, endless wait.
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        pollfd entry{writeHandle_->fd(), POLLOUT, 0};
        const int ready = ::poll(&entry, 1, std::max(0, waitMs - static_cast<int>(spent.count())));
        if (ready < 0) {
            // A signal counts as not ready yet, so the caller may try again.
            return errno == EINTR ? 0 : -1;
        }
        if ((entry.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            return -1;  // the device went away
        }
        return (entry.revents & POLLOUT) != 0 ? 1 : 0;
    }

    int Write(const uint8_t* report, size_t length, int waitMs) override {
        return writer_.Write(report, length, waitMs);
    }

    int SettleWrite(const uint8_t* report, size_t length, int waitMs) override {
        return writer_.Settle(report, length, waitMs);
    }

    int Read(uint8_t* report, size_t room, int waitMs) override {
        if (numbered_) {
            const int read = hid_read_timeout(device_, report, room, waitMs);
            return read < 0 ? -1 : read;
        }
        // Reports without numbers come without the id byte: put the 0 back in front, so that
        // every report has the same layout.
        if (room < 1) {
            return -1;
        }
        const int read = hid_read_timeout(device_, report + 1, room - 1, waitMs);
        // A time-out gives 0 and must stay 0; adding the id byte would make it look like a
        // one-byte report. A read of 64 data bytes returns 65.
        if (read <= 0) {
            return read < 0 ? -1 : 0;
        }
        report[0] = 0;
        return read + 1;
    }

  private:
    hid_device* device_;
    std::shared_ptr<WriteHandle> writeHandle_;
    ReportWriter writer_;
    bool numbered_;
};

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {};
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> DescriptorByIoctl(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    std::vector<uint8_t> bytes;
    int size = 0;
    // The size is asked for first because the second ioctl needs it filled in, and checked because
    // it bounds the copy out of the fixed array.
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0 && size <= HID_MAX_DESCRIPTOR_SIZE) {
        hidraw_report_descriptor descriptor{};
        descriptor.size = static_cast<uint32_t>(size);
        if (::ioctl(fd, HIDIOCGRDESC, &descriptor) == 0) {
            bytes.assign(descriptor.value, descriptor.value + size);
        }
    }
    ::close(fd);
    return bytes;
}

}  // namespace

HidapiBackend::HidapiBackend() : initialised_(hid_init() == 0) {}

HidapiBackend::~HidapiBackend() {
    if (initialised_) {
        hid_exit();
    }
}

std::vector<HidDeviceInfo> HidapiBackend::Enumerate() {
    std::vector<HidDeviceInfo> devices;
    if (!initialised_) {
        return devices;
    }
    // Zero for both ids matches every vendor and product.
    hid_device_info* list = hid_enumerate(0, 0);
    for (const hid_device_info* info = list; info != nullptr; info = info->next) {
        devices.push_back({info->vendor_id, info->product_id, info->path ? info->path : ""});
    }
    hid_free_enumeration(list);
    return devices;
}

std::vector<uint8_t> HidapiBackend::ReportDescriptor(const std::string& path) {
    // "/dev/hidraw3" -> /sys/class/hidraw/hidraw3/device/report_descriptor
    const std::filesystem::path node(path);
    std::vector<uint8_t> bytes = ReadFile(std::filesystem::path("/sys/class/hidraw") /
                                          node.filename() / "device" / "report_descriptor");
    // No bytes from sysfs leads to the ioctl, which needs the node itself to be readable.
    if (bytes.empty()) {
        bytes = DescriptorByIoctl(path);
    }
    return bytes;
}

// Gives null on failure, with the error left at Failed unless the access check was denied. If
// hidapi cannot open the device, the write handle closes itself through its shared pointer, so the
// early returns need no cleaning up.
std::unique_ptr<IHidConnection> HidapiBackend::Open(const std::string& path, HidOpenError* error) {
    *error = HidOpenError::Failed;
    if (!initialised_) {
        return nullptr;
    }
    // Tell a missing permission apart from other failures, so the console can name the fix.
    if (::access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
        *error = HidOpenError::NoPermission;
        return nullptr;
    }
    auto writeHandle = std::make_shared<WriteHandle>(path);
    if (writeHandle->fd() < 0) {
        return nullptr;
    }
    hid_device* device = hid_open_path(path.c_str());
    if (device == nullptr) {
        return nullptr;
    }
    *error = HidOpenError::None;
    return std::make_unique<HidapiConnection>(device, std::move(writeHandle),
                                              UsesReportIds(ReportDescriptor(path)));
}
