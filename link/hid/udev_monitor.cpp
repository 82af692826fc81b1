/*
 * Watches hidraw devices through a udev netlink socket and turns its messages into arrival and
 * removal events. Start opens the source and a wake pipe, then runs a thread that polls both; Stop
 * writes to the pipe and joins the thread before releasing what it used. When the socket fails,
 * the thread drops the source, pauses and opens a new one, telling the problem listener. Listener
 * calls come from that thread.
 */
#include "udev_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hid_sys_path.h"

namespace {

// Owns the udev context and the monitor made from it, and releases them in reverse order.
class UdevHidSource final : public IHidEventSource {
  public:
    UdevHidSource(udev* context, udev_monitor* monitor) : udev_(context), monitor_(monitor) {}
    ~UdevHidSource() override {
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }
    UdevHidSource(const UdevHidSource&) = delete;
    UdevHidSource& operator=(const UdevHidSource&) = delete;

    int Descriptor() const override { return udev_monitor_get_fd(monitor_); }

    // Empty for a message that is not an add or remove, or whose path holds no HID node; Run then
    // just polls again.
    std::optional<HidDeviceEvent> Receive() override {
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) {
            return std::nullopt;
        }
        // Releases the device on every return. The strings read below belong to it, so the event
        // takes copies.
        const std::unique_ptr<udev_device, decltype(&udev_device_unref)> owner(device,
                                                                               &udev_device_unref);
        const char* action = udev_device_get_action(device);
        const char* sysPath = udev_device_get_devpath(device);
        const char* node = udev_device_get_devnode(device);
        if (action == nullptr || sysPath == nullptr) {
            return std::nullopt;
        }
        HidDeviceEvent event;
        if (std::strcmp(action, "add") == 0) {
            event.kind = HidDeviceEvent::Kind::Arrival;
        } else if (std::strcmp(action, "remove") == 0) {
            event.kind = HidDeviceEvent::Kind::Removal;
        } else {
            return std::nullopt;
        }
        const auto ids = HidIdsFromSysPath(sysPath);
        if (!ids) {
            return std::nullopt;
        }
        event.vendorId = ids->vendorId;
        event.productId = ids->productId;
        // Without a device node, the path is udev's device path instead of one under /dev.
        event.path = node != nullptr ? node : sysPath;
        return event;
    }

  private:
    udev* udev_;
    udev_monitor* monitor_;
};

}  // namespace

std::unique_ptr<IHidEventSource> OpenUdevHidSource(std::string* error) {
    udev* context = udev_new();
    if (context == nullptr) {
        *error = "udev is not available";
        return nullptr;
    }
    // The "udev" group delivers events after the udev rules have run, so permissions set by a rule
    // are in place when an arrival is told.
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor == nullptr) {
        udev_unref(context);
        *error = "no udev monitor";
        return nullptr;
    }
    // From here the source owns both objects, so the failure below needs no unref of its own. The
    // filter is set before receiving starts, so that unrelated messages do not queue up.
    auto source = std::make_unique<UdevHidSource>(context, monitor);
    if (udev_monitor_filter_add_match_subsystem_devtype(monitor, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor) < 0) {
        *error = "the udev monitor does not receive";
        return nullptr;
    }
    return source;
}

UdevHidMonitor::UdevHidMonitor(HidEventSourceOpener open, std::chrono::milliseconds restartPause)
    : open_(std::move(open)), restartPause_(restartPause) {}

void UdevHidMonitor::SetProblemListener(ProblemListener listener) {
    problemListener_ = std::move(listener);
}

UdevHidMonitor::~UdevHidMonitor() {
    Stop();
}

// The first open runs on the caller's thread, so its failure is returned as false; only later ones
// are retried. Stopping first allows a second Start.
bool UdevHidMonitor::Start(Listener listener) {
    Stop();
    std::string error;
    source_ = open_(&error);
    if (!source_ || ::pipe2(wake_, O_CLOEXEC) != 0) {
        Stop();
        return false;
    }
    // Set before the thread starts, which then reads it without a lock.
    listener_ = std::move(listener);
    thread_ = std::thread([this] { Run(); });
    return true;
}

// The thread uses the pipe, source and listener until it ends, so the join comes before their
// release. Must not be called from a listener, which runs on the thread being joined. Calling it
// again finds nothing left to do.
void UdevHidMonitor::Stop() {
    if (thread_.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const auto ignored = ::write(wake_[1], &byte, 1);
        thread_.join();
    }
    for (int& fd : wake_) {
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
    }
    source_.reset();
    listener_ = nullptr;
}

void UdevHidMonitor::Run() {
    bool restartFailed = false;  // the first failed restart of an outage is told, not each one
    for (;;) {
        if (!source_) {
            std::string error;
            source_ = open_(&error);
            if (!source_) {
                if (!restartFailed && problemListener_) {
                    problemListener_("USB device monitor could not be restarted (" + error +
                                     "); trying again");
                }
                // Three failed restarts in a row give one message; a successful one clears the
                // flag, so the next outage is told again.
                restartFailed = true;
                if (!Rest()) {
                    return;
                }
                continue;
            }
            restartFailed = false;
        }
        // The wake byte is never read, so the pipe stays readable and a stop is noticed here or in
        // Rest, whichever comes next.
        pollfd fds[2] = {{source_->Descriptor(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        std::string failure;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = std::string("poll: ") + std::strerror(errno);
        } else if (fds[1].revents != 0) {
            return;
        } else if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            failure = "the notification socket reported an error";
        } else if ((fds[0].revents & POLLIN) != 0) {
            // Takes one message per round; if more are queued, the next poll returns at once.
            if (const auto event = source_->Receive()) {
                listener_(*event);
            }
            continue;
        } else {
            continue;
        }
        // Without a restart, plugging and unplugging would no longer be followed.
        if (problemListener_) {
            problemListener_("USB device monitor failed (" + failure + "); restarting it");
        }
        // An empty source_ makes the next round open a new one, after the pause.
        source_.reset();
        if (!Rest()) {
            return;
        }
    }
}

// Waits out the restart pause on the wake pipe, so that Stop need not wait for it. True when the
// pause passed, false when the thread should end: a stop, or a poll failure other than a signal. A
// signal starts the pause over.
bool UdevHidMonitor::Rest() {
    pollfd wake{wake_[0], POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&wake, 1, static_cast<int>(restartPause_.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        return ready == 0;
    }
}
