/*
 * Carries signals out of the handler and into the event loop through a pipe. The constructor makes
 * the pipe, then the notifier, and installs the handler last; the destructor puts the old handlers
 * back before it closes the pipe.
 */
#include "stop_signals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {
// The one way out of the signal handler; set only while a watcher lives.
volatile sig_atomic_t gWriteFd = -1;
}  // namespace

void StopSignals::Handler(int signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    if (gWriteFd >= 0) {
        const auto byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t n = write(gWriteFd, &byte, 1);
    }
    errno = saved;
}

StopSignals::StopSignals(std::initializer_list<int> watched, std::function<void(int)> onSignal)
    : onSignal_(std::move(onSignal)), signals_(watched) {
    // Non-blocking at both ends: a full pipe loses the byte instead of hanging the handler, and
    // the read loop below ends once the pipe is drained.
    if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
        fds_[0] = fds_[1] = -1;
        return;
    }
    // Set before the handler is installed, so that the first signal already finds the pipe.
    gWriteFd = fds_[1];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char bytes[16];
        ssize_t n = 0;
        while ((n = read(fds_[0], bytes, sizeof bytes)) > 0) {
            for (ssize_t i = 0; i < n; ++i) {
                received_ = true;
                onSignal_(static_cast<unsigned char>(bytes[i]));
            }
        }
    });
    struct sigaction action {};
    action.sa_handler = &StopSignals::Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    previous_.resize(signals_.size());
    for (size_t i = 0; i < signals_.size(); ++i) {
        sigaction(signals_[i], &action, &previous_[i]);
    }
}

StopSignals::~StopSignals() {
    if (fds_[0] < 0) {
        return;
    }
    // The old handlers return first; signals still unread in the pipe are dropped with it.
    for (size_t i = 0; i < signals_.size(); ++i) {
        sigaction(signals_[i], &previous_[i], nullptr);
    }
    gWriteFd = -1;
    notifier_.reset();
    close(fds_[0]);
    close(fds_[1]);
}

QString StopSignalName(int signal) {
    switch (signal) {
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGHUP:
            return QStringLiteral("SIGHUP");
        default:
            return QStringLiteral("signal %1").arg(signal);
    }
}
