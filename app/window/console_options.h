#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "console_network.h"
#include "serial_port_list.h"

class IClock;
class IHidBackend;
class IHidMonitor;
class IPrompts;

// What a test or the demo start changes about the console; the defaults are the product's.
struct ConsoleOptions {
    IPrompts* prompts = nullptr;    // nullptr: Qt's dialogs
    const IClock* clock = nullptr;  // nullptr: the system clock
    QString moduleFolder;           // empty: the executable's folder
    QString logFolder;     // empty: the program folder when writable, else the state folder
    QString recordFolder;  // empty: the program folder when writable, else home
    // Ports listed before the system's: (text shown, device path).
    QList<QPair<QString, QString>> extraPorts;
    // The system's serial ports now; nullptr: QSerialPortInfo's.
    std::function<SerialPortEntries()> systemPorts;
    std::chrono::milliseconds stopBound{1000};
    std::chrono::milliseconds rangeStepPause{100};
    // Exchanges the traffic monitor keeps.
    int trafficCapacity = 10000;
    // Ends the process when the worker cannot be stopped; tests replace it.
    std::function<void()> killProcess;
    // The local port of "ethernet" exchanges; tests choose a free one.
    uint16_t udpLocalPort = kStationUdpPort;
    // Where "ethernet_udp" broadcasts go; unset: the local network's broadcast address.
    std::optional<UdpDestination> broadcastTo;
    // The demo's simulated buses on UDP at 127.0.0.1: one port per model, in selector order.
    QList<uint16_t> demoUdpPorts;
    // USB devices and their arrival and removal; nullptr: hidapi and udev.
    std::shared_ptr<IHidBackend> hidBackend;
    std::shared_ptr<IHidMonitor> hidMonitor;
    // Where serial lock files are looked for to explain a port that will not open; empty: the
    // system's lock folders.
    QStringList serialLockFolders;
};
