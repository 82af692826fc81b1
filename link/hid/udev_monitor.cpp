/*
 * Follows hidraw devices as they come and go through udev and tells a listener from a thread of
 * its own. Start opens a source, records the devices already present in known_ and starts Run,
 * which waits on the source's descriptor and a wake pipe together. When the source fails, Run
 * drops it, rests, opens another and compares the present devices with known_, so that changes
 * missed meanwhile can still be told. Stop wakes the thread through the pipe, joins it and then
 * releases what it used.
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

    // Empty also for an action other than add or remove, or a path without ids; Run then simply
    // waits for the next notification.
    std::optional<HidDeviceEvent> Receive() override {
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) {
            return std::nullopt;
        }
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
        event.path = node != nullptr ? node : sysPath;
        return event;
    }

    // Empty means the listing failed, which is kept apart from an empty list: Rescan would take
    // the latter as every known device having gone.
    std::optional<std::vector<HidDeviceEvent>> Present() override {
        udev_enumerate* enumerate = udev_enumerate_new(udev_);
        if (enumerate == nullptr) {
            return std::nullopt;
        }
        const std::unique_ptr<udev_enumerate, decltype(&udev_enumerate_unref)> owner(
            enumerate, &udev_enumerate_unref);
        if (udev_enumerate_add_match_subsystem(enumerate, "hidraw") < 0 ||
            udev_enumerate_scan_devices(enumerate) < 0) {
            return std::nullopt;
        }
        std::vector<HidDeviceEvent> present;
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate)) {
            udev_device* device =
                udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (device == nullptr) {
                continue;
            }
            const std::unique_ptr<udev_device, decltype(&udev_device_unref)> held(
                device, &udev_device_unref);
            const char* sysPath = udev_device_get_devpath(device);
            const char* node = udev_device_get_devnode(device);
            const auto ids = sysPath != nullptr ? HidIdsFromSysPath(sysPath) : std::nullopt;
            if (ids && node != nullptr) {
                present.push_back(
                    {HidDeviceEvent::Kind::Arrival, ids->vendorId, ids->productId, node});
            }
        }
        return present;
    }

    // The "udev" monitor hears only what udevd passed on: without it, nothing ever comes.
    std::string Caveat() const override {
        if (::access("/run/udev/control", F_OK) == 0) {
            return {};
        }
        return "no udev daemon runs (no /run/udev/control): plugging the station in and out is "
               "not followed";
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
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (monitor == nullptr) {
        udev_unref(context);
        *error = "no udev monitor";
        return nullptr;
    }
    // From here the source owns both the monitor and the context, so the failure below releases
    // them by returning; before this point they are released by hand.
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

bool UdevHidMonitor::Start(Listener listener) {
    Stop();
    std::string error;
    source_ = open_(&error);
    if (!source_ || ::pipe2(wake_, O_CLOEXEC) != 0) {
        Stop();
        return false;
    }
    listener_ = std::move(listener);
    known_.clear();
    // A udev source already receives while this list is taken, so a device plugged in now can
    // still be queued if the list misses it. Listed devices are recorded without a call to the
    // listener.
    if (const auto present = source_->Present()) {
        for (const HidDeviceEvent& event : *present) {
            known_[event.path] = event;
        }
    }
    toldCaveat_.clear();
    TellCaveat();
    // Started last, because Run reads the fields set above without a lock.
    thread_ = std::thread([this] { Run(); });
    return true;
}

// Must not run on the monitor's own thread, for instance from the listener, since a thread cannot
// join itself. A second call finds no thread to join and the descriptors at -1, and skips both.
void UdevHidMonitor::Stop() {
    if (thread_.joinable()) {
        const char byte = 1;
        // Nobody reads the byte out of the pipe, so the stop is still seen when Run is inside the
        // listener or resting at this moment.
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
                restartFailed = true;
                if (!Rest()) {
                    return;
                }
                continue;
            }
            restartFailed = false;
            TellCaveat();
            Rescan();
        }
        pollfd fds[2] = {{source_->Descriptor(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
        std::string failure;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = std::string("poll: ") + std::strerror(errno);
        } else if (fds[1].revents != 0) {
            // Checked before the device socket, so a stop wins over notifications still queued.
            return;
        } else if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
            failure = "the notification socket reported an error";
        } else if ((fds[0].revents & POLLIN) != 0) {
            // One notification is taken per round; further ones keep the descriptor readable, so
            // the next poll returns at once.
            if (const auto event = source_->Receive()) {
                Tell(*event);
            }
            continue;
        } else {
            continue;
        }
        // Without a restart, plugging and unplugging would no longer be followed.
        if (problemListener_) {
            problemListener_("USB device monitor failed (" + failure + "); restarting it");
        }
        source_.reset();
        if (!Rest()) {
            return;
        }
    }
}

// Called on Run's thread, directly or through Rescan, so known_ needs no lock while the monitor
// runs.
void UdevHidMonitor::Tell(const HidDeviceEvent& event) {
    if (event.kind == HidDeviceEvent::Kind::Arrival) {
        known_[event.path] = event;
    } else {
        known_.erase(event.path);
    }
    listener_(event);
}

void UdevHidMonitor::Rescan() {
    const auto present = source_->Present();
    if (!present) {
        return;
    }
    std::map<std::string, HidDeviceEvent> now;
    for (const HidDeviceEvent& event : *present) {
        now[event.path] = event;
    }
    // The changes are gathered first because Tell alters known_, which the loops walk. Removals go
    // in before arrivals: if /dev/hidraw0 held 9966:AA88 and now holds another device, the removal
    // erases the old entry and the arrival then stores the new one. The other way round, the erase
    // would drop the new device.
    std::vector<HidDeviceEvent> changes;
    for (const auto& [path, event] : known_) {
        const auto found = now.find(path);
        // A node taken by another device meanwhile: the old one went, the new one came.
        if (found == now.end() || found->second.vendorId != event.vendorId ||
            found->second.productId != event.productId) {
            HidDeviceEvent gone = event;
            gone.kind = HidDeviceEvent::Kind::Removal;
            changes.push_back(gone);
        }
    }
    for (const auto& [path, event] : now) {
        const auto found = known_.find(path);
        // A device that is back under the same path with the same ids counts as unchanged and
        // gives no event.
        if (found == known_.end() || found->second.vendorId != event.vendorId ||
            found->second.productId != event.productId) {
            changes.push_back(event);
        }
    }
    for (const HidDeviceEvent& change : changes) {
        Tell(change);
    }
}

// The same caveat is told once, even across restarts; storing an empty one when it has gone lets
// it be told again if it returns.
void UdevHidMonitor::TellCaveat() {
    const std::string caveat = source_->Caveat();
    if (caveat != toldCaveat_ && !caveat.empty() && problemListener_) {
        problemListener_("USB device monitor: " + caveat);
    }
    toldCaveat_ = caveat;
}

// True when the pause ran out, false when a stop came or poll failed, which ends Run. Polling the
// wake pipe instead of sleeping lets a stop cut the pause short. A signal starts the full pause
// again.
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
