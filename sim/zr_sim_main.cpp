// zr_sim: serves simulated stations until SIGINT or SIGTERM.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hidg_endpoint.h"
#include "kernel_hid_server.h"
#include "pty_server.h"
#include "sim_options.h"
#include "udp_server.h"
#include "uhid_endpoint.h"

namespace {

// Returns the exit code as well, so that main can report a failure and leave in one statement.
int Fail(const std::string& message) {
    std::fprintf(stderr, "zr_sim: %s\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    SimOptions options;
    std::string error;
    if (!ParseSimOptions(args, &options, &error)) {
        return Fail(error + " (see --help)");
    }
    // Help goes to stdout with exit code 0 and ends the run before any signal is blocked or server
    // started.
    if (options.help) {
        std::fputs(SimHelpText().c_str(), stdout);
        return 0;
    }
    // Blocked before any thread starts, so that only sigwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Declared before the servers, which keep using it: on every return they are destroyed first
    // and the bus last.
    SimBus bus;
    if (!ApplySimOptions(options, bus, &error)) {
        return Fail(error);
    }
    std::unique_ptr<PtyServer> pty;
    std::unique_ptr<UdpServer> udp;
    if (options.serial) {
        pty = std::make_unique<PtyServer>(bus, options.pace);
        if (!pty->Start(&error)) {
            return Fail(error);
        }
        if (!options.serialLink.empty()) {
            // symlink fails when the name already exists, so a link left by an earlier run has to
            // go first. The result is ignored because usually there is nothing to remove.
            unlink(options.serialLink.c_str());
            if (symlink(pty->SlavePath().c_str(), options.serialLink.c_str()) != 0) {
                return Fail("cannot link " + options.serialLink + " to " + pty->SlavePath());
            }
        }
        std::printf("serial %s\n", pty->SlavePath().c_str());
    }
    if (options.udp) {
        udp = std::make_unique<UdpServer>(bus);
        if (!udp->Start(options.udpHost, options.udpPort, &error)) {
            return Fail(error);
        }
        // Printed from the server and not from the options, since a requested port 0 is replaced
        // by the free port that was taken.
        std::printf("udp %s:%u\n", udp->Host().c_str(), static_cast<unsigned>(udp->Port()));
    }
    std::vector<std::unique_ptr<KernelHidServer>> hid;
    if (options.uhid) {
        hid.push_back(std::make_unique<KernelHidServer>(bus, std::make_unique<UhidEndpoint>()));
    }
    if (!options.hidg.empty()) {
        hid.push_back(
            std::make_unique<KernelHidServer>(bus, std::make_unique<HidgEndpoint>(options.hidg)));
    }
    for (size_t i = 0; i < hid.size(); ++i) {
        if (!hid[i]->Start(&error)) {
            return Fail(error);
        }
        // The uhid server, when asked for, was pushed first. With only a hidg path given, index 0
        // is the hidg server, so the index alone would not tell them apart.
        const bool isUhid = options.uhid && i == 0;
        std::printf("%s %s\n", isUhid ? "uhid" : "hidg", hid[i]->Describe().c_str());
    }
    // Into a pipe or file stdout is fully buffered: without the flush, a program waiting for these
    // lines would see nothing until the exit.
    std::fflush(stdout);

    int signal = 0;
    // The main thread sleeps here while the servers work, and either of the two signals ends the
    // wait. Both lead to the same orderly stop and exit code 0.
    sigwait(&stopSignals, &signal);
    if (pty) {
        pty->Stop();
    }
    if (udp) {
        udp->Stop();
    }
    // The uhid device is destroyed with its server: the kernel reports the removal.
    hid.clear();
    if (!options.serialLink.empty()) {
        unlink(options.serialLink.c_str());
    }
    return 0;
}
