// The device monitor after its notifications fail: it says so and goes on following the station.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "udev_monitor.h"

namespace {

using namespace std::chrono_literals;

// Sources the monitor opens: each a pipe the test writes a byte into per notification, or
// hangs up, as a failed netlink socket does. Opening fails while `failOpens` is above 0.
class FakeSources {
  public:
    // Closes only the write ends; the read ends belong to the sources. A source also refers back
    // to this object, so declare it before the monitor that is given the sources.
    ~FakeSources() {
        for (Pipe& pipe : pipes_) {
            CloseWriter(pipe);
        }
    }

    HidEventSourceOpener Opener() {
        return [this](std::string* error) -> std::unique_ptr<IHidEventSource> {
            std::lock_guard lock(lock_);
            // Counts the attempt before it can fail, so Opens() includes failed ones.
            ++opens_;
            if (failOpens_ > 0) {
                --failOpens_;
                *error = "no netlink socket";
                changed_.notify_all();
                return nullptr;
            }
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                *error = "no pipe";
                return nullptr;
            }
            pipes_.push_back({fds[0], fds[1]});
            changed_.notify_all();
            // The source takes over the read end and closes it; pipes_ keeps just its number.
            return std::make_unique<Source>(fds[0], *this);
        };
    }

    void FailNextOpens(int count) {
        std::lock_guard lock(lock_);
        failOpens_ = count;
    }
    // Waits until the monitor has `count` sources opened.
    bool WaitForSources(size_t count) {
        std::unique_lock lock(lock_);
        // pipes_ does not shrink when a source fails, so the count runs over the object's whole
        // life and leaves out failed opens: 2 means one successful restart.
        return changed_.wait_for(lock, 5s, [&] { return pipes_.size() >= count; });
    }
    int Opens() {
        std::lock_guard lock(lock_);
        return opens_;
    }
    // A notification on the newest source.
    void Notify(HidDeviceEvent event) {
        std::lock_guard lock(lock_);
        // The event is queued before the byte is written, because the byte wakes the reader, which
        // takes the front of the queue without checking that there is one. One byte stands for one
        // event.
        events_.push_back(std::move(event));
        const char byte = 1;
        // back() needs an opened source, so call WaitForSources() first.
        ASSERT_EQ(::write(pipes_.back().writer, &byte, 1), 1);
    }
    // What every source opened from now on lists as present, and its caveat.
    void SetPresent(std::vector<HidDeviceEvent> present) {
        std::lock_guard lock(lock_);
        present_ = std::move(present);
    }
    void SetCaveat(std::string caveat) {
        std::lock_guard lock(lock_);
        caveat_ = std::move(caveat);
    }
    // The newest source fails.
    void HangUp() {
        std::lock_guard lock(lock_);
        // With the write end closed, the reader sees the end of the pipe: read() gives 0 bytes and
        // Receive() returns nullopt.
        CloseWriter(pipes_.back());
    }

  private:
    struct Pipe {
        int reader;
        int writer;
    };

    class Source final : public IHidEventSource {
      public:
        Source(int fd, FakeSources& owner) : fd_(fd), owner_(owner) {}
        ~Source() override { ::close(fd_); }
        // A copy would close the same descriptor a second time.
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        int Descriptor() const override { return fd_; }
        std::optional<HidDeviceEvent> Receive() override {
            char byte = 0;
            // The read may block, so it comes before the lock is taken; holding the lock here
            // would keep Notify() from writing the byte that ends the wait.
            if (::read(fd_, &byte, 1) != 1) {
                return std::nullopt;
            }
            std::lock_guard lock(owner_.lock_);
            HidDeviceEvent event = owner_.events_.front();
            owner_.events_.pop_front();
            return event;
        }

        std::optional<std::vector<HidDeviceEvent>> Present() override {
            std::lock_guard lock(owner_.lock_);
            return owner_.present_;
        }
        std::string Caveat() const override {
            std::lock_guard lock(owner_.lock_);
            return owner_.caveat_;
        }

      private:
        int fd_;
        FakeSources& owner_;
    };

    static void CloseWriter(Pipe& pipe) {
        // Setting -1 makes a second call do nothing: the destructor visits a pipe that HangUp()
        // already closed, and the old number may by then belong to another descriptor.
        if (pipe.writer >= 0) {
            ::close(pipe.writer);
            pipe.writer = -1;
        }
    }

    // Guards the fields below, which the test shares with the monitor's calls into the opener and
    // the sources.
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Pipe> pipes_;
    std::deque<HidDeviceEvent> events_;
    std::optional<std::vector<HidDeviceEvent>> present_;  // nullopt: the source cannot tell
    std::string caveat_;
    int failOpens_ = 0;
    int opens_ = 0;
};

// What the monitor told its listeners.
class Heard {
  public:
    IHidMonitor::Listener Events() {
        return [this](const HidDeviceEvent& event) {
            // Path and kind go in under one lock, so equal indexes in the two lists describe the
            // same event.
            std::lock_guard lock(lock_);
            paths_.push_back(event.path);
            kinds_.push_back(event.kind);
            changed_.notify_all();
        };
    }
    IHidMonitor::ProblemListener Problems() {
        return [this](const std::string& text) {
            std::lock_guard lock(lock_);
            problems_.push_back(text);
            changed_.notify_all();
        };
    }
    bool WaitForEvents(size_t count) {
        std::unique_lock lock(lock_);
        // Gives up after 5 s, so a missing event fails the test instead of hanging it.
        return changed_.wait_for(lock, 5s, [&] { return paths_.size() >= count; });
    }
    std::vector<std::string> Paths() {
        std::lock_guard lock(lock_);
        return paths_;
    }
    std::vector<HidDeviceEvent::Kind> Kinds() {
        std::lock_guard lock(lock_);
        return kinds_;
    }
    std::vector<std::string> ProblemTexts() {
        std::lock_guard lock(lock_);
        return problems_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::string> paths_;
    std::vector<HidDeviceEvent::Kind> kinds_;
    std::vector<std::string> problems_;
};

HidDeviceEvent Station(HidDeviceEvent::Kind kind, std::string path) {
    return {kind, 0x9966, 0xAA88, std::move(path)};
}

struct FailureCase {
    const char* name;
    int failedRestarts;  // opens that fail after the source failed
    std::vector<std::string> problems;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class UdevMonitorFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UdevMonitorFailure, IsReportedAndTheMonitorRestartsAndFollowsTheStationAgain) {
    const FailureCase& c = GetParam();
    FakeSources sources;
    Heard heard;
    UdevHidMonitor monitor(sources.Opener(), 1ms);
    IHidMonitor& seam = monitor;
    seam.SetProblemListener(heard.Problems());
    ASSERT_TRUE(seam.Start(heard.Events()));
    ASSERT_TRUE(sources.WaitForSources(1));
    sources.Notify(Station(HidDeviceEvent::Kind::Arrival, "/dev/hidraw1"));
    ASSERT_TRUE(heard.WaitForEvents(1));

    // Set before the hang-up: with a restart pause of 1 ms, the restart could otherwise succeed
    // before the failure is armed.
    sources.FailNextOpens(c.failedRestarts);
    sources.HangUp();
    ASSERT_TRUE(sources.WaitForSources(2)) << "the monitor was not restarted";
    // Goes to the newest pipe, so its delivery shows that the new source is read, not just opened.
    sources.Notify(Station(HidDeviceEvent::Kind::Removal, "/dev/hidraw1"));
    ASSERT_TRUE(heard.WaitForEvents(2)) << "unplugging is no longer followed";
    seam.Stop();

    // No present list was set, so the restart has nothing to compare, and the two events are the
    // ones notified above.
    EXPECT_EQ(heard.Paths(), (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw1"}));
    EXPECT_EQ(heard.ProblemTexts(), c.problems);
    // The first open, the failed restarts and the successful one: 2 with no failure, 3 with one.
    EXPECT_EQ(sources.Opens(), 2 + c.failedRestarts);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UdevMonitorFailure,
    ::testing::Values(
        FailureCase{"SourceFails",
                    0,
                    {"USB device monitor failed (the notification socket reported an error); "
                     "restarting it"}},
        FailureCase{"SourceFailsAndTheFirstRestartToo",
                    1,
                    {"USB device monitor failed (the notification socket reported an error); "
                     "restarting it",
                     "USB device monitor could not be restarted (no netlink socket); "
                     "trying again"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

TEST(UdevMonitor, StopEndsAMonitorThatWaitsToRestart) {
    FakeSources sources;
    Heard heard;
    // Long enough that a restart cannot happen within the test; the one open counted at the end
    // confirms it.
    UdevHidMonitor monitor(sources.Opener(), 1h);
    monitor.SetProblemListener(heard.Problems());
    ASSERT_TRUE(monitor.Start(heard.Events()));
    ASSERT_TRUE(sources.WaitForSources(1));
    sources.HangUp();
    // Up to 500 x 10 ms = 5 s, as Heard has no wait for problems. The failure is told before the
    // pause, so its text means the monitor is at or near that wait.
    for (int i = 0; i < 500 && heard.ProblemTexts().empty(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(heard.ProblemTexts().size(), 1u);
    monitor.Stop();  // returns although the pause is an hour
    EXPECT_EQ(sources.Opens(), 1);
}

TEST(UdevMonitor, AfterARestartWhatCameAndWentMeanwhileIsReported) {
    using Kind = HidDeviceEvent::Kind;
    FakeSources sources;
    Heard heard;
    // The list at the first start is the baseline and is not reported as arrivals.
    sources.SetPresent(
        {Station(Kind::Arrival, "/dev/hidraw1"), {Kind::Arrival, 0x046D, 0xC52B, "/dev/hidraw0"}});
    UdevHidMonitor monitor(sources.Opener(), 1ms);
    ASSERT_TRUE(monitor.Start(heard.Events()));
    ASSERT_TRUE(sources.WaitForSources(1));
    // While no source listens, the station is pulled out and plugged in on another node.
    sources.SetPresent(
        {Station(Kind::Arrival, "/dev/hidraw2"), {Kind::Arrival, 0x046D, 0xC52B, "/dev/hidraw0"}});
    // Comes after the list is changed, so the reopened source shows the new state.
    sources.HangUp();
    // Comparing the two lists gives a removal of hidraw1 and an arrival of hidraw2; hidraw0 is in
    // both and gives nothing.
    ASSERT_TRUE(heard.WaitForEvents(2)) << "nothing re-scanned after the restart";
    sources.Notify(Station(Kind::Removal, "/dev/hidraw2"));
    ASSERT_TRUE(heard.WaitForEvents(3));
    monitor.Stop();

    EXPECT_EQ(heard.Paths(),
              (std::vector<std::string>{"/dev/hidraw1", "/dev/hidraw2", "/dev/hidraw2"}));
    // The removal must come before the arrival, so a listener can let go of the old node before it
    // hears of the new one. The last removal is the live notification.
    EXPECT_EQ(heard.Kinds(), (std::vector<Kind>{Kind::Removal, Kind::Arrival, Kind::Removal}));
}

TEST(UdevMonitor, ASourceWithoutUdevDaemonIsToldOnce) {
    FakeSources sources;
    Heard heard;
    // Both sources opened in this test give this caveat, yet the final list holds its text once.
    sources.SetCaveat("no udev daemon runs");
    UdevHidMonitor monitor(sources.Opener(), 1ms);
    monitor.SetProblemListener(heard.Problems());
    ASSERT_TRUE(monitor.Start(heard.Events()));
    ASSERT_TRUE(sources.WaitForSources(1));
    EXPECT_EQ(heard.ProblemTexts(),
              (std::vector<std::string>{"USB device monitor: no udev daemon runs"}));
    sources.HangUp();
    ASSERT_TRUE(sources.WaitForSources(2));
    // The event shows that the second source is in use before the texts are compared.
    sources.Notify(Station(HidDeviceEvent::Kind::Arrival, "/dev/hidraw1"));
    ASSERT_TRUE(heard.WaitForEvents(1));
    monitor.Stop();
    EXPECT_EQ(heard.ProblemTexts(),
              (std::vector<std::string>{"USB device monitor: no udev daemon runs",
                                        "USB device monitor failed (the notification socket "
                                        "reported an error); restarting it"}));
}

}  // namespace
