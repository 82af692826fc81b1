/*
 * Answers requests that arrive on a pseudo terminal. Start opens both ends and launches the
 * thread; Run waits on the master, feeds what it reads to the frame reader and sends the bus's
 * reply for each request at its planned moments. Stop ends the thread through stop_ and the wake
 * pipe, which also cuts short a pause within a reply.
 */
#include "pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Reads errno, so it must be called before Stop(), whose closes may change it.
std::string SystemError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

}  // namespace

PtyServer::PtyServer(SimBus& bus, WirePace pace) : bus_(bus), pace_(pace) {}

PtyServer::~PtyServer() {
    Stop();
}

bool PtyServer::Start(std::string* error) {
    // A server that already runs is left as it is.
    if (master_ >= 0) {
        return true;
    }
    if (!wake_.Ok()) {
        *error = "cannot create the wake pipe";
        return false;
    }
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        *error = SystemError("cannot open a pseudo terminal");
        // Stop() also cleans up a half-done start: it joins only a running thread and closes only
        // what is open.
        Stop();
        return false;
    }
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) {
        *error = SystemError("cannot name the pseudo terminal");
        Stop();
        return false;
    }
    slavePath_ = name;
    slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || tcgetattr(slave_, &tio) != 0) {
        *error = SystemError("cannot open the pseudo terminal's slave");
        Stop();
        return false;
    }
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    if (tcsetattr(slave_, TCSANOW, &tio) != 0) {
        *error = SystemError("cannot set raw mode");
        Stop();
        return false;
    }
    stop_ = false;
    // Every Stop(), even one after a failed start, signals the pipe. Without the drain the new
    // thread could take that old signal for its own.
    wake_.Drain();
    thread_ = std::thread([this] { Run(); });
    return true;
}

void PtyServer::Stop() {
    // The flag is set before the signal, so the woken thread finds it. The join comes before the
    // closes, so Run() never uses a descriptor that is closed or given out again.
    stop_ = true;
    wake_.Signal();
    if (thread_.joinable()) {
        thread_.join();
    }
    for (int* fd : {&slave_, &master_}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
}

void PtyServer::Run() {
    uint8_t buffer[512];
    while (!stop_) {
        const WakePipe::Wait wait = wake_.WaitReadable(master_);
        if (stop_ || wait == WakePipe::Wait::Stop) {
            return;
        }
        if (wait == WakePipe::Wait::Again) {
            continue;
        }
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            continue;
        }
        for (const SimBytes& request : reader_.Feed(buffer, static_cast<size_t>(n))) {
            // The reader returns bare payloads, but the pace needs the bytes on the wire: a
            // payload of 3 counts as 8.
            Send(bus_.Exchange(request), request.size() + kRequestFrameOverhead);
        }
    }
}

void PtyServer::Send(const ReplyWire& wire, size_t requestBytes) {
    // Each write waits for its own moment from the request on, so that late wake-ups do not add
    // up over a reply.
    const auto start = std::chrono::steady_clock::now();
    for (const PacedWrite& write : PlanPacedReply(pace_, requestBytes, wire)) {
        // A write due at 5 ms but reached at 7 ms has a negative wait and goes out at once.
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(
            start + write.due - std::chrono::steady_clock::now());
        if (wait.count() > 0 && !wake_.Pause(wait)) {
            return;  // stopping
        }
        if (!WriteAll(write.bytes)) {
            return;
        }
    }
}

bool PtyServer::WriteAll(const SimBytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        done += static_cast<size_t>(n);
    }
    return true;
}
