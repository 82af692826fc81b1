#include "udev_monitor.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "hid_sys_path.h"

UdevHidMonitor::~UdevHidMonitor() {
    Stop();
}

bool UdevHidMonitor::Start(Listener listener) {
    Stop();
    udev_ = udev_new();
    if (udev_ == nullptr) {
        return false;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        Stop();
        return false;
    }
    listener_ = std::move(listener);
    thread_ = std::thread([this] { Run(); });
    return true;
}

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
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
        udev_ = nullptr;
    }
    listener_ = nullptr;
}

void UdevHidMonitor::Run() {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[1].revents != 0) {
            return;
        }
        if ((fds[0].revents & POLLIN) == 0) {
            continue;
        }
        udev_device* device = udev_monitor_receive_device(monitor_);
        if (device == nullptr) {
            continue;
        }
        const char* action = udev_device_get_action(device);
        const char* sysPath = udev_device_get_devpath(device);
        const char* node = udev_device_get_devnode(device);
        HidDeviceEvent event;
        bool known = action != nullptr && sysPath != nullptr;
        if (known && std::strcmp(action, "add") == 0) {
            event.kind = HidDeviceEvent::Kind::Arrival;
        } else if (known && std::strcmp(action, "remove") == 0) {
            event.kind = HidDeviceEvent::Kind::Removal;
        } else {
            known = false;
        }
        if (known) {
            if (const auto ids = HidIdsFromSysPath(sysPath)) {
                event.vendorId = ids->vendorId;
                event.productId = ids->productId;
                event.path = node != nullptr ? node : sysPath;
                listener_(event);
            }
        }
        udev_device_unref(device);
    }
}
