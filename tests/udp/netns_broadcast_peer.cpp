// Both ends of the "ethernet_udp" broadcast test, each run inside a network namespace the test
// made:
//   netns_broadcast_peer station
//     listens on UDP port 7500 of every address, prints "listening", then one line per datagram
//     ("datagram from=A to=B bytes=HEX") until a second passes without one after the first, or
//     ten seconds without any.
//   netns_broadcast_peer console HOSTS_FILE
//     gives itself a host name that HOSTS_FILE resolves (to a loopback address, as many Linux
//     machines do), prints the host address the broadcast is formed from ("host A"), then runs
//     the real console offscreen with "ethernet_udp" selected, submits the multi-station command
//     C51300 and prints the submission's result ("result N").
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "console_core.h"
#include "sim_bus.h"
#include "sim_hid_station.h"
#include "udp_broadcast.h"
#include "udp_transport.h"
#include "zr_tool_dlg.h"

namespace {

constexpr const char* kConsoleHostName = "zr-netns-console";
constexpr int kEthernetUdpIndex = 3;

Ipv4 FromInAddr(const in_addr& address) {
    Ipv4 out{};
    std::memcpy(out.data(), &address.s_addr, out.size());
    return out;
}

int RunStation() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(kStationUdpPort);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) {
        std::printf("error %s\n", std::strerror(errno));
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    int waitMs = 10000;
    for (;;) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, waitMs) <= 0) {
            break;
        }
        uint8_t bytes[1024];
        sockaddr_in from{};
        iovec data{bytes, sizeof bytes};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr message{};
        message.msg_name = &from;
        message.msg_namelen = sizeof from;
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t count = ::recvmsg(fd, &message, 0);
        if (count < 0) {
            std::printf("error %s\n", std::strerror(errno));
            break;
        }
        Ipv4 to{};
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                to = FromInAddr(info.ipi_addr);
            }
        }
        std::printf("datagram from=%s to=%s bytes=", Ipv4Text(FromInAddr(from.sin_addr)).c_str(),
                    Ipv4Text(to).c_str());
        for (ssize_t i = 0; i < count; ++i) {
            std::printf("%02X", bytes[i]);
        }
        std::printf("\n");
        std::fflush(stdout);
        waitMs = 1000;  // whatever else the broadcast brings comes within this
    }
    ::close(fd);
    return 0;
}

// The host name and what it resolves to are the machine's; the console's side gets its own, so
// that the name gives a loopback address whatever machine the test runs on.
bool IsolateHostName(const char* hostsFile) {
    if (::unshare(CLONE_NEWUTS | CLONE_NEWNS) != 0) {
        std::printf("error unshare: %s\n", std::strerror(errno));
        return false;
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::sethostname(kConsoleHostName, std::strlen(kConsoleHostName)) != 0 ||
        ::mount(hostsFile, "/etc/hosts", nullptr, MS_BIND, nullptr) != 0) {
        std::printf("error host name: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

int RunConsole(int argc, char** argv, const char* hostsFile) {
    if (!IsolateHostName(hostsFile)) {
        return 1;
    }
    const std::optional<Ipv4> host = LookupHostIpv4();
    std::printf("host %s\n", host ? Ipv4Text(*host).c_str() : "none");
    std::fflush(stdout);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    SimBus bus;
    auto usb = std::make_shared<SimHidStation>(bus);  // the machine's HID devices stay untouched
    ConsoleOptions options;
    options.moduleFolder = folder.path();
    options.logFolder = folder.path();
    options.recordFolder = folder.path();
    options.killProcess = [] {};
    options.hidBackend = usb;
    options.hidMonitor = usb;
    CZR_ToolDlg console(options);
    if (!console.OnInitDialog()) {
        std::printf("error the console did not start\n");
        return 1;
    }
    console.controls().interface->setCurrentIndex(kEthernetUdpIndex);
    console.OnInterfaceChange();
    const int result = console.SubmitCommand(QStringLiteral("C51300"), 1);
    std::printf("result %d\n", result);
    std::printf("message %s\n", console.core().messageText().toStdString().c_str());
    std::fflush(stdout);
    console.OnClose();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "station" && argc == 2) {
        return RunStation();
    }
    if (mode == "console" && argc == 3) {
        return RunConsole(argc, argv, argv[2]);
    }
    std::fprintf(stderr, "usage: netns_broadcast_peer station | console HOSTS_FILE\n");
    return 2;
}
