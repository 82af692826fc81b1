/*
 * Lets one thread interrupt another's wait through a pipe. A signal stays pending until Drain
 * reads it, so it also ends waits and pauses that begin later.
 */
#include "wake_pipe.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

WakePipe::WakePipe() {
    // Non-blocking ends let Drain stop at an empty pipe and keep Signal from hanging on a full
    // one.
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds_[0] = fds_[1] = -1;
    }
}

WakePipe::~WakePipe() {
    for (int fd : fds_) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void WakePipe::Signal() {
    if (fds_[1] >= 0) {
        const char byte = 1;
        // The result can be ignored when the pipe is full, as it is then readable already.
        [[maybe_unused]] const ssize_t r = write(fds_[1], &byte, 1);
    }
}

void WakePipe::Drain() {
    char bytes[16];
    while (fds_[0] >= 0 && read(fds_[0], bytes, sizeof bytes) > 0) {
    }
}

bool WakePipe::Pause(std::chrono::microseconds pause) {
    pause = std::max(pause, std::chrono::microseconds(0));
    pollfd fd{fds_[0], POLLIN, 0};
    // ppoll, as a paced line waits for fractions of a millisecond.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause);
    // 1,250,500 microseconds become 1 second and 250,500,000 nanoseconds.
    const timespec wait{static_cast<time_t>(seconds.count()),
                        static_cast<long>((pause - seconds).count()) * 1000};
    // An error, such as an interrupting system signal, counts as a finished pause and may shorten
    // it.
    return ppoll(&fd, 1, &wait, nullptr) <= 0;
}

WakePipe::Wait WakePipe::WaitReadable(int fd) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {fds_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
        return errno == EINTR ? Wait::Again : Wait::Stop;
    }
    // Checked before fd, so a stop wins over waiting input.
    if ((fds[1].revents & POLLIN) != 0) {
        return Wait::Stop;
    }
    return (fds[0].revents & POLLIN) != 0 ? Wait::Readable : Wait::Again;
}
