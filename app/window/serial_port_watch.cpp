/*
 * Turns udev's tty events into one portsChanged signal. The notifier calls Drain when the
 * monitor's socket is readable, Drain starts the settle timer, and the timer's timeout is the
 * signal.
 */
#include "serial_port_watch.h"

#include <QSocketNotifier>

#include <libudev.h>

namespace {

// udev announces a device before its node has its final permissions and names.
constexpr int kSettleMs = 300;

}  // namespace

SerialPortWatch::SerialPortWatch(QObject* parent) : QObject(parent) {
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &SerialPortWatch::portsChanged);

    udev_ = udev_new();
    if (udev_ == nullptr) {
        // Each early return leaves notifier_ null, so Watching() is false; the destructor releases
        // what was obtained until then.
        return;
    }
    monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
    if (monitor_ == nullptr ||
        udev_monitor_filter_add_match_subsystem_devtype(monitor_, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(monitor_) < 0) {
        return;
    }
    const int fd = udev_monitor_get_fd(monitor_);
    if (fd < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &SerialPortWatch::Drain);
}

SerialPortWatch::~SerialPortWatch() {
    // The notifier goes first: it watches a descriptor that belongs to the monitor.
    notifier_.reset();
    if (monitor_ != nullptr) {
        udev_monitor_unref(monitor_);
    }
    if (udev_ != nullptr) {
        udev_unref(udev_);
    }
}

void SerialPortWatch::Drain() {
    bool changed = false;
    while (udev_device* device = udev_monitor_receive_device(monitor_)) {
        const char* action = udev_device_get_action(device);
        const QByteArray what = action ? QByteArray(action) : QByteArray();
        changed = changed || what == "add" || what == "remove";
        udev_device_unref(device);
    }
    if (changed) {
        // Starting a running timer restarts it: events at 0 and 200 ms give one signal at 500 ms.
        settle_.start();
    }
}
