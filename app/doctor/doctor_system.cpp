/*
 * Gathers what the connection doctor judges from /proc, /sys, the user database and the network
 * interfaces. GatherDoctorFacts runs the collectors in turn, and the lock files come before the
 * ports because a port with no visible holder is looked up among them. Port holders,
 * pseudo-terminal servers and UDP socket owners all come from the same walk over the processes'
 * open files, ForEachOpenFile. The UDP port is read repeatedly until two readings in a row name
 * the same holders. Much of what cannot be read leaves an empty or default value, and flags such
 * as holderUnchecked and udpTableRead tell "nothing there" from "could not look".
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
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "pty_fdinfo.h"
#include "serial_lock.h"
#include "udp_broadcast.h"
#include "udp_socket_table.h"

namespace fs = std::filesystem;

namespace {

// Both the search of the udev folders and the search under the program's prefix use this name, so
// it must match the file as installed.
const char* kRuleFile = "70-zr-tool-station.rules";

// A group without an entry is given by its number, such as "1001". The name is copied into the
// returned string at once, because getgrgid may reuse its storage on the next call.
std::string GroupName(gid_t gid) {
    const group* entry = getgrgid(gid);
    return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::string UserName(uid_t uid) {
    const passwd* entry = getpwuid(uid);
    return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

// The effective group is put in first because getgroups need not report it; when it does, the name
// appears twice, which does not matter for a membership test.
std::vector<std::string> SessionGroups() {
    std::vector<std::string> names{GroupName(getegid())};
    // A size of 0 asks only for the number of groups. A failure gives -1, which is clamped to 0
    // for the vector size and leaves the effective group alone in the list.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> ids(static_cast<size_t>(std::max(count, 0)));
    if (count > 0 && getgroups(count, ids.data()) == count) {
        for (const gid_t id : ids) {
            names.push_back(GroupName(id));
        }
    }
    return names;
}

// Reads the user database rather than this process's credentials, so a group added since login
// shows up here but not in SessionGroups. Empty when the user has no entry.
std::vector<std::string> AccountGroups() {
    std::vector<std::string> names;
    const passwd* user = getpwuid(getuid());
    if (user == nullptr) {
        return names;
    }
    // Goes in as the room in ids and comes out as the number of groups. With 80 groups the first
    // call fails and sets count to 80, and the second call then has room for them all. The loop
    // below runs to count because ids may be longer.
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

// Reads to the end of the stream instead of asking for the size first, since files under /proc
// report a size of 0. An empty file gives an empty string; nullopt means it could not be opened.
std::optional<std::string> ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The test for empty text is needed because all_of is true for an empty range. Signs and spaces
// are refused too, so "-1" is no number.
bool IsNumber(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Calls visit(pid, fd, link target) for every open file of every process whose open files can be
// looked into, until visit returns true. Returns whether some could not be looked into.
bool ForEachOpenFile(
    const std::string& procRoot,
    const std::function<bool(const std::string&, const std::string&, const std::string&)>& visit) {
    bool unchecked = false;
    std::error_code error;
    for (const fs::directory_entry& process : fs::directory_iterator(procRoot, error)) {
        const std::string pid = process.path().filename().string();
        // Skips entries such as "net" and also "self", which leads to this very process and would
        // make it be visited twice.
        if (!IsNumber(pid)) {
            continue;
        }
        std::error_code listError;
        fs::directory_iterator fds(process.path() / "fd", listError);
        if (listError) {
            // Another user's process, or one that ended meanwhile.
            unchecked = unchecked || fs::exists(process.path(), listError);
            continue;
        }
        for (const fs::directory_entry& fd : fds) {
            // A descriptor closed between the listing and this read is passed over and does not
            // count as unchecked.
            std::error_code linkError;
            const fs::path target = fs::read_symlink(fd.path(), linkError);
            if (!linkError && visit(pid, fd.path().filename().string(), target.string())) {
                return unchecked;
            }
        }
    }
    return unchecked;
}

// "minicom (process 1234, user ann)".
std::string DescribeProcess(const std::string& procRoot, const std::string& pid) {
    const fs::path dir = fs::path(procRoot) / pid;
    std::string name = ReadFile(dir / "comm").value_or("a program");
    // comm ends in a line break, which would split the sentence. Without one, find returns the end
    // and nothing is erased.
    name.erase(std::find(name.begin(), name.end(), '\n'), name.end());
    std::string text = name + " (process " + pid;
    struct stat status {};
    // The owner of the process's folder is taken as its user. If the process has ended meanwhile,
    // the text simply leaves the user out.
    if (stat(dir.c_str(), &status) == 0) {
        text += ", user " + UserName(status.st_uid);
    }
    return text + ")";
}

// Root counts as the owner of every process, as it may end any of them. A process that has ended
// gives false.
bool OwnedByMe(const std::string& procRoot, const std::string& pid) {
    struct stat status {};
    return stat((fs::path(procRoot) / pid).c_str(), &status) == 0 &&
           (status.st_uid == getuid() || getuid() == 0);
}

int PidNumber(const std::string& pid) {
    // At most nine digits are converted, so the largest value, 999999999, fits an int and stoi
    // cannot throw. Anything else gives 0, which the facts use for "not known".
    return IsNumber(pid) && pid.size() < 10 ? std::stoi(pid) : 0;
}

// The number of a pseudo-terminal's slave side, /dev/pts/N; -1 for any other device.
int PtyIndex(const std::string& path) {
    const std::string prefix = "/dev/pts/";
    // The prefix is tested first, so substr is not reached with a path shorter than it.
    // "/dev/pts/3" gives 3, while "/dev/pts/ptmx" is refused as no number; the limit of six digits
    // keeps stoi in range.
    if (path.rfind(prefix, 0) != 0 || !IsNumber(path.substr(prefix.size())) ||
        path.size() - prefix.size() > 6) {
        return -1;
    }
    return std::stoi(path.substr(prefix.size()));
}

// The processes holding the master side of pseudo-terminal INDEX: their ptmx file's fdinfo
// names it ("tty-index:").
std::vector<std::string> PtyServers(int index, const std::string& procRoot) {
    std::vector<std::string> servers;
    ForEachOpenFile(
        procRoot, [&](const std::string& pid, const std::string& fd, const std::string& link) {
            // The masters of different pseudo-terminals show the same link, so the link only picks
            // the candidates and the fdinfo decides which terminal each belongs to.
            if (link != "/dev/ptmx" && link != "/dev/pts/ptmx") {
                return false;
            }
            const std::string info =
                ReadFile(fs::path(procRoot) / pid / "fdinfo" / fd).value_or(std::string());
            // A server may hold the master through several descriptors, but it is listed once.
            if (PtyIndexInFdinfo(info) == index &&
                std::find(servers.begin(), servers.end(), pid) == servers.end()) {
                servers.push_back(pid);
            }
            return false;
        });
    return servers;
}

// The canonical path of a device, or the path itself when it cannot be resolved.
std::string DevicePath(const std::string& path) {
    // The links under /proc name the real device, so a link such as one in /dev/serial/by-id has
    // to be resolved before the two can be compared.
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return error ? path : canonical.string();
}

// Every process holding the device open, in the order of the process table.
std::vector<std::string> HoldersOf(const std::string& device, const std::string& procRoot,
                                   bool* unchecked) {
    std::vector<std::string> pids;
    *unchecked = ForEachOpenFile(
        procRoot, [&](const std::string& pid, const std::string&, const std::string& link) {
            // The walk finishes one process before it goes on to the next, so comparing with the
            // last pid is enough to list each process once.
            if (link == device && (pids.empty() || pids.back() != pid)) {
                pids.push_back(pid);
            }
            return false;
        });
    return pids;
}

// LookAtPort compares the result with the text "this console" to recognise its own process, so the
// two strings must stay the same.
std::string DescribeHolder(const std::string& procRoot, const std::string& pid) {
    return pid == std::to_string(getpid()) ? std::string("this console")
                                           : DescribeProcess(procRoot, pid);
}

// Finds the lock by the file name that the port would get, and accepts it only when its process
// still runs the program it names and is not this one. The pointer leads into locks and is valid
// only as long as that vector is left unchanged.
const SerialLockFacts* RunningLockOf(const std::string& portPath,
                                     const std::vector<SerialLockFacts>& locks) {
    const std::string name =
        SerialLockFileName(SerialDevicePath(QString::fromStdString(portPath))).toStdString();
    for (const SerialLockFacts& lock : locks) {
        if (fs::path(lock.path).filename() == name &&
            lock.owner == SerialLockFacts::Owner::Running && !lock.thisProcess) {
            return &lock;
        }
    }
    return nullptr;
}

// One port: who may open it and who holds it. The program serving a pseudo-terminal holds it
// by design and counts as its server, not as a holder.
SerialPortFacts LookAtPort(const std::string& path, const DoctorPlaces& places,
                           const std::vector<SerialLockFacts>& locks) {
    SerialPortFacts port;
    port.path = path;
    struct stat status {};
    // stat follows links, so a link whose device is unplugged counts as missing. The other fields
    // then keep their defaults.
    port.exists = stat(path.c_str(), &status) == 0;
    if (!port.exists) {
        return port;
    }
    port.readable = access(path.c_str(), R_OK) == 0;
    port.writable = access(path.c_str(), W_OK) == 0;
    port.group = GroupName(status.st_gid);
    // Only the search for holders uses the resolved path; port.path keeps the path as it was
    // given, for the report.
    const std::string device = DevicePath(path);
    bool unchecked = false;
    std::vector<std::string> holders = HoldersOf(device, places.procRoot, &unchecked);
    // A server that also has the slave side open is found among the holders too. Taking every
    // server out of that list leaves only real rivals, while servedBy names the first server.
    if (const int index = PtyIndex(device); index >= 0) {
        const std::vector<std::string> servers = PtyServers(index, places.procRoot);
        if (!servers.empty()) {
            port.servedBy = DescribeHolder(places.procRoot, servers.front());
            std::erase_if(holders, [&](const std::string& pid) {
                return std::find(servers.begin(), servers.end(), pid) != servers.end();
            });
        }
    }
    if (!holders.empty()) {
        port.heldBy = DescribeHolder(places.procRoot, holders.front());
        // For this console the pid stays 0 and holderMine false, so it is not offered as a process
        // to end.
        if (port.heldBy != "this console") {
            port.holderPid = PidNumber(holders.front());
            port.holderMine = OwnedByMe(places.procRoot, holders.front());
        }
        // One known holder settles the question, so holderUnchecked stays false here even if some
        // processes could not be looked into.
        return port;
    }
    // Holds only as long as no lock file names the holder; a match below sets it back to false.
    port.holderUnchecked = unchecked;
    // A program of another user shows itself by its lock file.
    if (const SerialLockFacts* lock = RunningLockOf(path, locks)) {
        port.heldBy = (lock->program.empty() ? std::string("a program") : lock->program) +
                      " (process " + std::to_string(lock->pid) + ", user " + lock->user +
                      ", by its lock file " + lock->path + ")";
        port.holderPid = lock->pid;
        port.holderMine = lock->mine;
        port.holderUnchecked = false;
    }
    return port;
}

std::vector<SerialPortFacts> SerialPorts(const DoctorTarget& target, const DoctorPlaces& places,
                                         const std::vector<SerialLockFacts>& locks) {
    std::vector<std::string> paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        paths.push_back(info.systemLocation().toStdString());
    }
    // The port meant may be one that Qt does not list, such as a pseudo-terminal, a link or a
    // mistyped path. It is added so that the report covers it, if only to say that it does not
    // exist. The comparison is by text, so a link to a listed port gets an entry of its own.
    if (!target.serialPath.empty() &&
        std::find(paths.begin(), paths.end(), target.serialPath) == paths.end()) {
        paths.push_back(target.serialPath);
    }
    std::vector<SerialPortFacts> ports;
    for (const std::string& path : paths) {
        ports.push_back(LookAtPort(path, places, locks));
    }
    return ports;
}

// The name a process runs under as QLockFile compares it: the file name of its program, when
// that can be read; else its short name (comm), which QLockFile does not look at.
std::string ProgramOf(const std::string& procRoot, qint64 pid, bool* fromExe) {
    const fs::path dir = fs::path(procRoot) / std::to_string(pid);
    std::error_code error;
    // This link can usually be read only for the user's own processes, whereas comm is open to
    // others. fromExe tells the caller which of the two names it got, since they compare
    // differently.
    const fs::path exe = fs::read_symlink(dir / "exe", error);
    *fromExe = !error;
    if (!error) {
        std::string name = exe.filename().string();
        // Linux adds this to the link when the program file was removed or replaced while running,
        // as an upgrade does. "minicom (deleted)" must still compare equal to "minicom".
        const std::string deleted = " (deleted)";
        if (name.size() > deleted.size() &&
            name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0) {
            name.erase(name.size() - deleted.size());
        }
        return name;
    }
    std::string name = ReadFile(dir / "comm").value_or(std::string());
    name.erase(std::find(name.begin(), name.end(), '\n'), name.end());
    return name;
}

// /dev/ttyUSB0 for LCK..ttyUSB0, /dev/pts/3 for LCK..pts_3, /tmp/station for LCK.._tmp_station.
std::string PortOfLock(const std::string& lockPath, bool* exists) {
    // Drops the five characters of "LCK..", so the file name must have at least that many or
    // substr throws. The rest is first tried unchanged, which finds a device with an underscore in
    // its own name; only then are underscores read as slashes. For "pts_3", /dev/pts_3 does not
    // exist, so the result is /dev/pts/3.
    std::string name = fs::path(lockPath).filename().string().substr(5);
    std::string port = "/dev/" + name;
    std::error_code error;
    *exists = fs::exists(port, error);
    if (!*exists) {
        std::replace(name.begin(), name.end(), '_', '/');
        // A lock of a port outside /dev (a link such as /tmp/zr_station) holds its whole path.
        port = !name.empty() && name.front() == '/' ? name : "/dev/" + name;
        *exists = fs::exists(port, error);
    }
    return port;
}

// Whether this user may delete the file, as opening the port would: a folder it may write,
// and for a sticky folder (/run/lock) a file of its own.
bool MayRemove(const std::string& path, bool mine) {
    const std::string folder = fs::path(path).parent_path().string();
    struct stat status {};
    if (access(folder.c_str(), W_OK) != 0 || stat(folder.c_str(), &status) != 0) {
        return false;
    }
    return mine || (status.st_mode & S_ISVTX) == 0;
}

// Starts from the state ListSerialLocks reports and refines Running to Reused when the process now
// runs another program. Whether that was seen from exe or only from comm decides if removedOnOpen
// may be set.
SerialLockFacts LookAtLock(const SerialLock& lock, const std::string& procRoot) {
    using Owner = SerialLockFacts::Owner;
    SerialLockFacts facts;
    facts.path = lock.path.toStdString();
    facts.port = PortOfLock(facts.path, &facts.portExists);
    facts.pid = static_cast<int>(lock.pid);
    facts.program = lock.program.toStdString();
    facts.user = lock.owner.toStdString();
    facts.mine = lock.mine;
    facts.thisProcess = lock.pid == getpid();
    bool byExe = false;
    switch (lock.process) {
        case SerialLock::Process::Running: {
            facts.owner = Owner::Running;
            facts.runningProgram = ProgramOf(procRoot, lock.pid, &byExe);
            // The lock may name its program with a path, so only the file name is compared.
            // Against comm, its first 15 characters must match: "connection_doctor" shows there as
            // "connection_doct".
            const std::string named = fs::path(facts.program).filename().string();
            // comm is cut to 15 characters.
            const bool same = byExe ? facts.runningProgram == named
                                    : named.compare(0, 15, facts.runningProgram) == 0;
            // With either name missing there is no proof of another program, so the lock keeps
            // counting as running.
            if (!named.empty() && !facts.runningProgram.empty() && !same) {
                facts.owner = Owner::Reused;
            }
            break;
        }
        case SerialLock::Process::Gone:
            facts.owner = Owner::Gone;
            break;
        // The owner keeps its default, Unknown, and removedOnOpen therefore comes out false.
        case SerialLock::Process::Unknown:
            break;
    }
    // QLockFile takes the file over when its process is gone, or when the program it now runs
    // is plainly another; one it cannot read the program of counts as running.
    facts.removedOnOpen = (facts.owner == Owner::Gone || (facts.owner == Owner::Reused && byExe)) &&
                          MayRemove(facts.path, facts.mine);
    return facts;
}

std::vector<SerialLockFacts> SerialLocks(const QStringList& folders, const std::string& procRoot) {
    std::vector<SerialLockFacts> locks;
    for (const SerialLock& lock : ListSerialLocks(folders)) {
        locks.push_back(LookAtLock(lock, procRoot));
    }
    return locks;
}

// HID_ID=0003:00009966:0000AA88 in the device's uevent.
std::vector<HidrawFacts> HidrawDevices() {
    std::vector<HidrawFacts> devices;
    const QDir classDir(QStringLiteral("/sys/class/hidraw"));
    for (const QString& name : classDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile uevent(classDir.filePath(name) + QStringLiteral("/device/uevent"));
        // A device whose uevent cannot be read is left out altogether, as its vendor and product
        // would be unknown.
        if (!uevent.open(QIODevice::ReadOnly)) {
            continue;
        }
        HidrawFacts device;
        device.path = "/dev/" + name.toStdString();
        for (const QByteArray& line : uevent.readAll().split('\n')) {
            if (!line.startsWith("HID_ID=")) {
                continue;
            }
            // Skips the seven characters of "HID_ID=" and splits the rest at the colons. In the
            // example above the second part, 00009966, is read as hexadecimal 0x9966 and the third
            // as 0xAA88; both fit the 16 bits kept.
            const QList<QByteArray> parts = line.mid(7).split(':');
            if (parts.size() == 3) {
                device.vendorId = static_cast<uint16_t>(parts[1].toUInt(nullptr, 16));
                device.productId = static_cast<uint16_t>(parts[2].toUInt(nullptr, 16));
            }
        }
        // Tests reading and writing together, so a node that may only be read counts as not
        // openable.
        device.openable = access(device.path.c_str(), R_OK | W_OK) == 0;
        devices.push_back(device);
    }
    return devices;
}

// The folders are tried in the order given and the first hit wins. Only the presence of the file
// is tested, not what it says.
std::string UdevRulePath(const std::vector<std::string>& folders) {
    for (const std::string& folder : folders) {
        const std::string path = folder + "/" + kRuleFile;
        if (access(path.c_str(), F_OK) == 0) {
            return path;
        }
    }
    return {};
}

std::vector<InterfaceFacts> Interfaces() {
    std::vector<InterfaceFacts> found;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return found;
    }
    // Frees the list on every way out from here, also when a push_back throws. The names and
    // addresses are copied into the facts, so nothing points into it afterwards.
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An entry may come without an address, so the null test has to stand before the family is
        // read. An interface with two IPv4 addresses has two entries and is listed twice.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET ||
            (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        InterfaceFacts facts;
        facts.name = entry->ifa_name;
        // The address is stored in network order, so copying its bytes gives them as they are
        // written: 192, 168, 1, 20.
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

// Names the first holder in the process table. unchecked is set only when no holder was found and
// some processes stayed closed to this user, so an empty result with it false means that nobody
// was seen after a full look.
std::string HolderOfDevice(const std::string& devicePath, const std::string& procRoot,
                           bool* unchecked) {
    bool someUnchecked = false;
    const std::vector<std::string> holders =
        HoldersOf(DevicePath(devicePath), procRoot, &someUnchecked);
    *unchecked = holders.empty() && someUnchecked;
    return holders.empty() ? std::string() : DescribeHolder(procRoot, holders.front());
}

namespace {

std::vector<UdpTableEntry> UdpTableEntries(uint16_t port, const std::string& procRoot,
                                           bool* tableRead) {
    std::vector<UdpTableEntry> entries;
    *tableRead = false;
    // The IPv6 table is read as well because an IPv6 socket can take the port for IPv4 too. One
    // readable table is enough to set tableRead.
    for (const bool ipv6 : {false, true}) {
        if (const std::optional<std::string> table =
                ReadFile(fs::path(procRoot) / "net" / (ipv6 ? "udp6" : "udp"))) {
            *tableRead = true;
            for (const UdpTableEntry& entry : UdpSocketsOnPort(*table, port, ipv6)) {
                entries.push_back(entry);
            }
        }
    }
    return entries;
}

// One look: the table, the processes, and the table again, so that a socket closed while the
// processes were walked is not called a program that cannot be seen.
UdpPortReading ReadUdpPort(uint16_t port, const std::string& procRoot) {
    UdpPortReading reading;
    std::vector<UdpTableEntry> entries = UdpTableEntries(port, procRoot, &reading.tableRead);
    // tableRead is already set here, so the caller can tell a free port from a table that could
    // not be read.
    if (entries.empty()) {
        return reading;
    }
    std::map<std::string, std::string> pidOfLink;  // "socket:[inode]" -> pid
    for (const UdpTableEntry& entry : entries) {
        // The subscript alone creates the key with an empty pid. The walk below fills in only keys
        // that exist, and a pid still empty after it means that no process was seen holding the
        // socket.
        pidOfLink["socket:[" + std::to_string(entry.inode) + "]"];
    }
    ForEachOpenFile(procRoot,
                    [&](const std::string& pid, const std::string&, const std::string& link) {
                        const auto found = pidOfLink.find(link);
                        // A socket can be shared by several processes, for example after a fork;
                        // the first one met is kept.
                        if (found != pidOfLink.end() && found->second.empty()) {
                            found->second = pid;
                        }
                        return false;
                    });
    bool again = false;
    const std::vector<UdpTableEntry> still = UdpTableEntries(port, procRoot, &again);
    // Sockets are told apart by inode, so one that was closed and opened again on the same port
    // during the walk is dropped as well.
    std::erase_if(entries, [&](const UdpTableEntry& entry) {
        return std::none_of(still.begin(), still.end(),
                            [&](const UdpTableEntry& later) { return later.inode == entry.inode; });
    });
    const std::string self = std::to_string(getpid());
    for (const UdpTableEntry& entry : entries) {
        UdpSocketFacts socket;
        socket.user = UserName(entry.uid);
        socket.mine = entry.uid == getuid() || getuid() == 0;
        // With no pid, process stays empty and pid 0, but the user is still known from the
        // kernel's table.
        const std::string& pid = pidOfLink["socket:[" + std::to_string(entry.inode) + "]"];
        socket.thisProcess = pid == self;
        if (!pid.empty()) {
            socket.process = DescribeProcess(procRoot, pid);
            socket.pid = PidNumber(pid);
        }
        reading.sockets.push_back(std::move(socket));
    }
    return reading;
}

// What a reading says: who holds the port, each holder once, in a fixed order.
std::vector<std::string> Verdict(const UdpPortReading& reading) {
    // A holder is its pid, or its user when no process was seen. Process 4242 with an IPv4 and an
    // IPv6 socket, beside an unseen process of ann, gives "4242" and "user ann". Sorting comes
    // first because unique removes only neighbours, and it makes two verdicts comparable whatever
    // the order of the sockets.
    std::vector<std::string> holders;
    for (const UdpSocketFacts& socket : reading.sockets) {
        holders.push_back(socket.pid > 0 ? std::to_string(socket.pid) : "user " + socket.user);
    }
    std::sort(holders.begin(), holders.end());
    holders.erase(std::unique(holders.begin(), holders.end()), holders.end());
    return holders;
}

}  // namespace

// Returns as soon as two readings in a row agree on the holders and on whether the table could be
// read. Free, taken, taken ends with the third reading; free and taken in turn uses up all the
// readings and gives the union of the sockets, marked unsteady.
UdpPortReading StableUdpPortReading(const std::function<UdpPortReading()>& read, int readings,
                                    const std::function<void()>& pause) {
    UdpPortReading previous = read();
    UdpPortReading seen = previous;  // every socket of every reading
    for (int i = 1; i < readings; ++i) {
        // The second reading follows the first at once, so a steady port costs two readings and no
        // waiting.
        if (i > 1 && pause) {
            pause();
        }
        UdpPortReading next = read();
        if (next.tableRead == previous.tableRead && Verdict(next) == Verdict(previous)) {
            return next;
        }
        seen.tableRead = seen.tableRead || next.tableRead;
        for (UdpSocketFacts& socket : next.sockets) {
            // Worked out anew for each socket, so a new holder with two sockets in this reading is
            // added once. The key below must be built just as Verdict builds it, or known holders
            // would be added again.
            const std::vector<std::string> known = Verdict(seen);
            const std::string key =
                socket.pid > 0 ? std::to_string(socket.pid) : "user " + socket.user;
            if (std::find(known.begin(), known.end(), key) == known.end()) {
                // Copied, not moved, because next becomes previous and its verdict is needed in
                // the next round.
                seen.sockets.push_back(socket);
            }
        }
        previous = std::move(next);
    }
    seen.unsteady = true;
    return seen;
}

// Six readings at most, with a pause before the third to the sixth: four times 15 ms, so an
// unsteady port adds about 60 ms of waiting to the time of the readings.
UdpPortReading LookAtUdpPort(uint16_t port, const std::string& procRoot) {
    return StableUdpPortReading([&] { return ReadUdpPort(port, procRoot); }, 6,
                                [] { std::this_thread::sleep_for(std::chrono::milliseconds(15)); });
}

std::vector<UdpSocketFacts> UdpPortSockets(uint16_t port, const std::string& procRoot,
                                           bool* tableRead) {
    UdpPortReading reading = LookAtUdpPort(port, procRoot);
    *tableRead = reading.tableRead;
    // The move is written out because a member of a local object is not moved by return on its
    // own.
    return std::move(reading.sockets);
}

// For a program in /usr/bin this looks in /usr/lib/udev/rules.d. The ".." is removed from the text
// alone, without following links. An empty folder is refused first, as it would lead to a path
// relative to the current directory.
std::string ShippedRulePath(const std::string& programFolder) {
    if (programFolder.empty()) {
        return {};
    }
    const fs::path rule = (fs::path(programFolder) / ".." / "lib" / "udev" / "rules.d" / kRuleFile)
                              .lexically_normal();
    std::error_code error;
    return fs::exists(rule, error) ? rule.string() : std::string();
}

DoctorFacts GatherDoctorFacts(const DoctorTarget& target, uint16_t udpPort,
                              const DoctorPlaces& given) {
    // Works on a copy so that only the places the caller left empty are filled in; folders given
    // by a test stay as they are.
    DoctorPlaces places = given;
    if (places.lockFolders.isEmpty()) {
        places.lockFolders = DefaultSerialLockFolders();
    }
    // applicationDirPath needs an application object. Without one the folder stays empty, and so
    // does shippedRulePath.
    if (places.programFolder.empty() && QCoreApplication::instance() != nullptr) {
        places.programFolder = QCoreApplication::applicationDirPath().toStdString();
    }
    DoctorFacts facts;
    // Must come before the ports, which fall back on these locks to name a holder that the process
    // table does not show.
    facts.serialLocks = SerialLocks(places.lockFolders, places.procRoot);
    facts.serialPorts = SerialPorts(target, places, facts.serialLocks);
    facts.sessionGroups = SessionGroups();
    facts.accountGroups = AccountGroups();
    facts.hidraw = HidrawDevices();
    facts.udevRulePath = UdevRulePath(places.udevRuleFolders);
    facts.shippedRulePath = ShippedRulePath(places.programFolder);
    facts.udpPort = udpPort;
    // Taken as one reading so that the sockets and both flags describe the same look at the port.
    UdpPortReading udp = LookAtUdpPort(udpPort, places.procRoot);
    facts.udpTableRead = udp.tableRead;
    facts.udpPortUnsteady = udp.unsteady;
    facts.udpPortSockets = std::move(udp.sockets);
    facts.nameAddresses = NameAddresses();
    facts.interfaces = Interfaces();
    return facts;
}
