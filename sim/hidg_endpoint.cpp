#include "hidg_endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "hid_backend.h"

HidgEndpoint::HidgEndpoint(std::string devicePath) : devicePath_(std::move(devicePath)) {}

HidgEndpoint::~HidgEndpoint() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

bool HidgEndpoint::Begin(std::string* error) {
    fd_ = ::open(devicePath_.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        *error = "cannot open " + devicePath_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool HidgEndpoint::ReceiveOutput(std::vector<uint8_t>* report) {
    report->resize(kHidReportData);
    const ssize_t n = ::read(fd_, report->data(), report->size());
    if (n <= 0) {
        return false;
    }
    report->resize(static_cast<size_t>(n));
    return true;
}

bool HidgEndpoint::SendInput(const std::vector<uint8_t>& report, int wakeFd) {
    for (;;) {
        const ssize_t n = ::write(fd_, report.data(), report.size());
        if (n == static_cast<ssize_t>(report.size())) {
            return true;
        }
        if (n >= 0 || (errno != EAGAIN && errno != EINTR)) {
            return false;
        }
        // The host has not fetched the report before yet (it polls only while the device is
        // open): wait for it, or for a stop.
        pollfd fds[2] = {{fd_, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            return false;
        }
        if ((fds[1].revents & POLLIN) != 0) {
            return false;
        }
    }
}
