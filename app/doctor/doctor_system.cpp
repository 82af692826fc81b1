#include "doctor_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSerialPortInfo>
#include <QUdpSocket>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "udp_broadcast.h"
#include "udp_transport.h"

namespace {

std::string GroupName(gid_t gid) {
    const group* entry = getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::vector<std::string> SessionGroups() {
    std::vector<std::string> names{GroupName(getegid())};
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> ids(static_cast<size_t>(std::max(count, 0)));
    if (count > 0 && getgroups(count, ids.data()) == count) {
        for (const gid_t id : ids) {
            names.push_back(GroupName(id));
        }
    }
    return names;
}

std::vector<std::string> AccountGroups() {
    std::vector<std::string> names;
    const passwd* user = getpwuid(getuid());
    if (user == nullptr) {
        return names;
    }
    int count = 64;
    std::vector<gid_t> ids(static_cast<size_t>(count));
    if (getgrouplist(user->pw_name, user->pw_gid, ids.data(), &count) < 0) {
        ids.resize(static_cast<size_t>(count));
        if (getgrouplist(user->pw_name, user->pw_gid, ids.data(), &count) < 0) {
            return names;
        }
    }
    for (int i = 0; i < count; ++i) {
        names.push_back(GroupName(ids[static_cast<size_t>(i)]));
    }
    return names;
}

// Another process of this user with the device open ("minicom (process 1234)"); processes of
// other users cannot be looked into, so those go unseen.
std::string HolderOf(const QString& devicePath) {
    const QString self = QString::number(getpid());
    const QFileInfo device(devicePath);
    const QString target = device.canonicalFilePath();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& pid : pids) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric || pid == self) {
            continue;
        }
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QFileInfo& fd : fds.entryInfoList(QDir::Files | QDir::System)) {
            if (fd.symLinkTarget() == target) {
                QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
                QString name = comm.open(QIODevice::ReadOnly)
                                   ? QString::fromLocal8Bit(comm.readAll()).trimmed()
                                   : QStringLiteral("a program");
                return QStringLiteral("%1 (process %2)").arg(name, pid).toStdString();
            }
        }
    }
    return {};
}

std::vector<SerialPortFacts> SerialPorts() {
    std::vector<SerialPortFacts> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortFacts port;
        port.path = info.systemLocation().toStdString();
        port.readable = access(port.path.c_str(), R_OK) == 0;
        port.writable = access(port.path.c_str(), W_OK) == 0;
        struct stat status {};
        if (stat(port.path.c_str(), &status) == 0) {
            port.group = GroupName(status.st_gid);
        }
        port.heldBy = HolderOf(info.systemLocation());
        ports.push_back(std::move(port));
    }
    return ports;
}

// HID_ID=0003:00009966:0000AA88 in the device's uevent.
std::vector<HidrawFacts> HidrawDevices() {
    std::vector<HidrawFacts> devices;
    const QDir classDir(QStringLiteral("/sys/class/hidraw"));
    for (const QString& name : classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile uevent(classDir.filePath(name) + QStringLiteral("/device/uevent"));
        if (!uevent.open(QIODevice::ReadOnly)) {
            continue;
        }
        HidrawFacts device;
        device.path = "/dev/" + name.toStdString();
        for (const QByteArray& line : uevent.readAll().split('\n')) {
            if (!line.startsWith("HID_ID=")) {
                continue;
            }
            const QList<QByteArray> parts = line.mid(7).split(':');
            if (parts.size() == 3) {
                device.vendorId = static_cast<uint16_t>(parts[1].toUInt(nullptr, 16));
                device.productId = static_cast<uint16_t>(parts[2].toUInt(nullptr, 16));
            }
        }
        device.openable = access(device.path.c_str(), R_OK | W_OK) == 0;
        devices.push_back(device);
    }
    return devices;
}

std::string UdevRulePath() {
    for (const char* dir : {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                            "/lib/udev/rules.d", "/usr/local/lib/udev/rules.d"}) {
        const std::string path = std::string(dir) + "/70-zr-tool-station.rules";
        if (access(path.c_str(), F_OK) == 0) {
            return path;
        }
    }
    return {};
}

}  // namespace

DoctorFacts GatherDoctorFacts() {
    DoctorFacts facts;
    facts.serialPorts = SerialPorts();
    facts.sessionGroups = SessionGroups();
    facts.accountGroups = AccountGroups();
    facts.hidraw = HidrawDevices();
    facts.udevRulePath = UdevRulePath();
    QUdpSocket probe;
    facts.udpPortFree = probe.bind(QHostAddress(QHostAddress::AnyIPv4), kStationUdpPort,
                                   QAbstractSocket::DontShareAddress);
    if (!facts.udpPortFree) {
        facts.udpPortError = probe.errorString().toStdString();
    }
    facts.nameAddresses = NameAddresses();
    facts.interfaceAddresses = InterfaceAddresses();
    return facts;
}
