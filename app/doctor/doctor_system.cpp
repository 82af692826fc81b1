/*
 * Gathers from a Linux machine the facts the doctor's checks judge, by reading system tables,
 * /proc, /sys and lock files. GatherDoctorFacts first fills in the folders the caller left empty,
 * then runs one collector for each kind of fact and puts the results in one DoctorFacts. Who holds
 * a serial device and who owns a UDP socket are both answered by ForEachOpenFile, which walks the
 * fd links under procRoot, and DescribeProcess words the answer. A lookup that fails leaves an
 * empty or default value instead of stopping the report.
 */
#include "doctor_system.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSerialPortInfo>

#include <grp.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "serial_lock.h"
#include "udp_broadcast.h"
#include "udp_socket_table.h"

namespace fs = std::filesystem;

namespace {

const char* kRuleFile = "70-zr-tool-station.rules";

// Falls back to the number as text, so a group without a name still shows. The entry belongs to
// the C library and the next lookup may overwrite it, hence the copy into a string.
std::string GroupName(gid_t gid) {
    const group* entry = getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// The effective group goes in first because getgroups need not include it; when it does, the name
// appears twice.
std::vector<std::string> SessionGroups() {
    std::vector<std::string> names{GroupName(getegid())};
    // A size of 0 only asks for the count; a failure gives -1, which the clamp below turns into an
    // empty buffer.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> ids(static_cast<size_t>(std::max(count, 0)));
    if (count > 0 && getgroups(count, ids.data()) == count) {
        for (const gid_t id : ids) {
            names.push_back(GroupName(id));
        }
    }
    return names;
}

// Asks the account database, not the running process, so a group just added with usermod shows
// here while SessionGroups still lacks it.
std::vector<std::string> AccountGroups() {
    std::vector<std::string> names;
    const passwd* user = getpwuid(getuid());
    if (user == nullptr) {
        return names;
    }
    int count = 64;
    std::vector<gid_t> ids(static_cast<size_t>(count));
    // When the buffer is too small the call returns -1 and stores the needed size in count: with
    // 70 groups count goes from 64 to 70, and the second call fits.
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

// Reads to the end of the stream without asking for a size, since files under /proc report a size
// of 0. An empty file gives an empty string; only one that cannot be opened gives nullopt.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool IsNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Calls visit(pid, link target) for every open file of every process whose open files can be
// looked into, until visit returns true. Returns whether some could not be looked into.
bool ForEachOpenFile(const std::string& procRoot,
                     const std::function<bool(const std::string&, const std::string&)>& visit) {
    bool unchecked = false;
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator(procRoot, error)) {
        const std::string pid = process.path().filename().string();
        if (!IsNumber(pid)) {
            continue;
        }
        std::error_code listError;
        fs::directory_iterator fds(process.path() / "fd", listError);
        // Only a process whose folder still exists counts as unchecked; one that has ended holds
        // nothing open.
        if (listError) {
            // Another user's process, or one that ended meanwhile.
            unchecked = unchecked || fs::exists(process.path(), listError);
            continue;
        }
        for (const fs::directory_entry& fd : fds) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd.path(), linkError);
            // A descriptor closed since the listing fails to resolve and is skipped. After an
            // early stop the result covers only the processes visited so far.
            if (!linkError && visit(pid, target.string())) {
                return unchecked;
            }
        }
    }
    return unchecked;
}

// "minicom (process 1234, user ann)".
std::string DescribeProcess(const std::string& procRoot, const std::string& pid) {
    const fs::path dir = fs::path(procRoot) / pid;
    // The kernel ends comm with a newline, which is cut off below so that the name fits inside a
    // sentence.
    std::string name = ReadFile(dir / "comm").value_or("a program");
    name.erase(std::find(name.begin(), name.end(), '\n'), name.end());
    std::string text = name + " (process " + pid;
    struct stat status {};
    // The owner of the process folder serves as the user. If the process has ended by now, the
    // text simply closes without one, as in "a program (process 1234)".
    if (stat(dir.c_str(), &status) == 0) {
        text += ", user " + UserName(status.st_uid);
    }
    return text + ")";
}

std::vector<SerialPortFacts> SerialPorts(const DoctorTarget& target, const DoctorPlaces& places) {
    std::vector<std::string> paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        paths.push_back(info.systemLocation().toStdString());
    }
    // Paths are compared as text, so a symlink to a listed port becomes an entry of its own.
    if (!target.serialPath.empty() &&
        std::find(paths.begin(), paths.end(), target.serialPath) == paths.end()) {
        paths.push_back(target.serialPath);
    }
    std::vector<SerialPortFacts> ports;
    for (const std::string& path : paths) {
        SerialPortFacts port;
        port.path = path;
        struct stat status {};
        port.exists = stat(path.c_str(), &status) == 0;
        if (port.exists) {
            // access asks for the permission without opening the port, as opening one can change
            // its modem lines and disturb a connected device.
            port.readable = access(path.c_str(), R_OK) == 0;
            port.writable = access(path.c_str(), W_OK) == 0;
            port.group = GroupName(status.st_gid);
            port.heldBy = HolderOfDevice(path, places.procRoot, &port.holderUnchecked);
            // A program of another user shows itself by its lock file.
            const std::optional<SerialLock> lock =
                port.heldBy.empty()
                    ? FindSerialLock(QString::fromStdString(path), places.lockFolders)
                    : std::nullopt;
            // The lock file is consulted only when no open file named a holder, and it counts only
            // while its process runs. Locks of ended processes are reported by SerialLocks
            // instead.
            if (lock && lock->process == SerialLock::Process::Running) {
                port.heldBy = (lock->program.isEmpty() ? std::string("a program")
                                                       : lock->program.toStdString()) +
                              " (process " + std::to_string(lock->pid) + ", user " +
                              lock->owner.toStdString() + ", by its lock file " +
                              lock->path.toStdString() + ")";
                // With a holder named, the processes that could not be looked into no longer
                // matter.
                port.holderUnchecked = false;
            }
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

std::vector<SerialLockFacts> SerialLocks(const QStringList& folders) {
    std::vector<SerialLockFacts> locks;
    for (const SerialLock& lock : ListSerialLocks(folders)) {
        locks.push_back({lock.path.toStdString(), DescribeSerialLock(lock).toStdString(),
                         lock.process == SerialLock::Process::Gone});
    }
    return locks;
}

// HID_ID=0003:00009966:0000AA88 in the device's uevent.
std::vector<HidrawFacts> HidrawDevices() {
    std::vector<HidrawFacts> devices;
    const QDir classDir(QStringLiteral("/sys/class/hidraw"));
    // The entries are symlinks to device folders; QDir::Dirs follows them, so they are listed.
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
            // Skips the 7 characters of "HID_ID=" and splits the rest into bus, vendor and
            // product: 0003:00009966:0000AA88 gives vendorId 0x9966 and productId 0xAA88. With any
            // other number of parts both stay 0 and the device is still listed.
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

// The first folder that has the file wins, so the order of the list decides which path is
// reported. Only existence is tested, not the content.
std::string UdevRulePath(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + kRuleFile;
        if (access(path.c_str(), F_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Gives one entry per IPv4 address, so an interface with two addresses appears twice under the
// same name.
std::vector<InterfaceFacts> Interfaces() {
    std::vector<InterfaceFacts> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    // Frees the whole list on return; what is kept from it must be copied, as the name and address
    // are.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        InterfaceFacts facts;
        facts.name = entry->ifa_name;
        // The bytes are copied in network order, which puts the first number of the dotted form
        // first.
        std::memcpy(facts.address.data(),
                    &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr, 4);
        if (entry->ifa_netmask != nullptr) {
            uint32_t mask = 0;
            std::memcpy(&mask,
                        &reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr,
                        4);
            facts.prefixLength = std::popcount(mask);
        }
        found.push_back(facts);
    }
    return found;
}

}  // namespace

// Stops at the first process with a link to the device. unchecked is written without a test, so it
// must not be null.
std::string HolderOfDevice(const std::string& devicePath, const std::string& procRoot,
                           bool* unchecked) {
    std::error_code error;
    // The links under /proc name the real device file, so a symlink such as one in
    // /dev/serial/by-id has to be resolved before comparing. A path that cannot be resolved is
    // compared as given.
    fs::path canonical = fs::canonical(devicePath, error);
    const std::string target = error ? devicePath : canonical.string();
    const std::string self = std::to_string(getpid());
    std::string holder;
    const bool someUnchecked =
        ForEachOpenFile(procRoot, [&](const std::string& pid, const std::string& link) {
            if (link != target) {
                return false;
            }
            holder = pid == self ? std::string("this console") : DescribeProcess(procRoot, pid);
            return true;
        });
    *unchecked = holder.empty() && someUnchecked;
    return holder;
}

std::vector<UdpSocketFacts> UdpPortSockets(uint16_t port, const std::string& procRoot,
                                           bool* tableRead) {
    std::vector<UdpTableEntry> entries;
    *tableRead = false;
    // Both tables are read because an IPv6 socket can also occupy the port for IPv4; one readable
    // table is enough to set tableRead.
    for (const bool ipv6 : {false, true}) {
        if (const std::optional<std::string> table =
                ReadFile(fs::path(procRoot) / "net" / (ipv6 ? "udp6" : "udp"))) {
            *tableRead = true;
            for (const UdpTableEntry& entry : UdpSocketsOnPort(*table, port, ipv6)) {
                entries.push_back(entry);
            }
        }
    }
    std::vector<UdpSocketFacts> sockets;
    // Without a socket on the port there is no owner to look for, and the walk through all
    // processes is saved.
    if (entries.empty()) {
        return sockets;
    }
    std::map<std::string, std::string> pidOfLink;  // "socket:[inode]" -> pid
    for (const UdpTableEntry& entry : entries) {
        // Indexing creates the key with an empty pid, which means no process seen yet.
        pidOfLink["socket:[" + std::to_string(entry.inode) + "]"];
    }
    ForEachOpenFile(procRoot, [&](const std::string& pid, const std::string& link) {
        const auto found = pidOfLink.find(link);
        // Processes can share a socket, for example after a fork; the first one found keeps it.
        if (found != pidOfLink.end() && found->second.empty()) {
            found->second = pid;
        }
        // The walk never stops early, since the sockets may belong to different processes.
        return false;
    });
    const std::string self = std::to_string(getpid());
    for (const UdpTableEntry& entry : entries) {
        UdpSocketFacts socket;
        socket.user = UserName(entry.uid);
        // The pid stays empty when no process could be seen; the socket is then still reported
        // with its user, which comes from the table.
        const std::string& pid = pidOfLink["socket:[" + std::to_string(entry.inode) + "]"];
        socket.thisProcess = pid == self;
        if (!pid.empty()) {
            socket.process = DescribeProcess(procRoot, pid);
        }
        sockets.push_back(std::move(socket));
    }
    return sockets;
}

std::string ShippedRulePath(const std::string& programFolder) {
    if (programFolder.empty()) {
        return {};
    }
    // The ".." is resolved in the text alone: /opt/zr/bin becomes /opt/zr/lib/udev/rules.d plus
    // the rule's name.
    const fs::path rule = (fs::path(programFolder) / ".." / "lib" / "udev" / "rules.d" / kRuleFile)
                              .lexically_normal();
    std::error_code error;
    return fs::exists(rule, error) ? rule.string() : std::string();
}

DoctorFacts GatherDoctorFacts(const DoctorTarget& target, uint16_t udpPort,
                              const DoctorPlaces& given) {
    // Works on a copy so the defaults can be filled in; this must precede the collectors, as
    // SerialPorts and SerialLocks both use lockFolders.
    DoctorPlaces places = given;
    if (places.lockFolders.isEmpty()) {
        places.lockFolders = DefaultSerialLockFolders();
    }
    // The application's folder is known only once a QCoreApplication exists; without one the
    // folder stays empty and so does shippedRulePath.
    if (places.programFolder.empty() && QCoreApplication::instance() != nullptr) {
        places.programFolder = QCoreApplication::applicationDirPath().toStdString();
    }
    DoctorFacts facts;
    facts.serialPorts = SerialPorts(target, places);
    facts.serialLocks = SerialLocks(places.lockFolders);
    facts.sessionGroups = SessionGroups();
    facts.accountGroups = AccountGroups();
    facts.hidraw = HidrawDevices();
    facts.udevRulePath = UdevRulePath(places.udevRuleFolders);
    facts.shippedRulePath = ShippedRulePath(places.programFolder);
    facts.udpPort = udpPort;
    // Fills two facts at once: the sockets, and through the pointer whether a table could be read.
    facts.udpPortSockets = UdpPortSockets(udpPort, places.procRoot, &facts.udpTableRead);
    facts.nameAddresses = NameAddresses();
    facts.interfaces = Interfaces();
    return facts;
}
