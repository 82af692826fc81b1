#pragma once

#include <chrono>

// A pipe that wakes a server thread out of poll(): Signal() from any thread, then the thread
// sees ReadFd() readable. Also gives the thread an interruptible pause.
class WakePipe {
  public:
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool Ok() const { return fds_[0] >= 0; }
    int ReadFd() const { return fds_[0]; }
    void Signal();
    // Empties the pipe, so that a restarted thread does not stop at once.
    void Drain();
    // Sleeps up to `pause`; false when woken by Signal() first.
    bool Pause(std::chrono::microseconds pause);

    enum class Wait { Readable, Again, Stop };
    // Waits until fd has something to read (Readable) or the pipe is signalled or poll fails
    // (Stop); Again when poll returned without input on fd.
    Wait WaitReadable(int fd) const;

  private:
    int fds_[2] = {-1, -1};
};
