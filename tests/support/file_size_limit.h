#pragma once

// Makes every write past `bytes` into any file fail with EFBIG (the signal that would end the
// process is ignored), as a full disk fails a write half-way. In-process while the object lives;
// ApplyToChild() in a QProcess child-process modifier does the same for the program it runs.
#include <sys/resource.h>
#include <csignal>

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, old_.rlim_max};
        held_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool Holds() const { return held_; }

    static void ApplyToChild(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool held_ = false;
};
