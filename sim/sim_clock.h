#pragma once

#include <chrono>
#include <mutex>

// Time source of the simulated stations: a monotonic reading for the heating dynamics and a
// wall-clock reading for the request log. Tests inject ManualSimClock and advance it.
class SimClock {
  public:
    virtual ~SimClock() = default;
    // Monotonic time since an arbitrary origin.
    virtual std::chrono::milliseconds Elapsed() const = 0;
    virtual std::chrono::system_clock::time_point WallNow() const = 0;
};

class SteadySimClock : public SimClock {
  public:
    std::chrono::milliseconds Elapsed() const override;
    std::chrono::system_clock::time_point WallNow() const override;

  private:
    std::chrono::steady_clock::time_point origin_ = std::chrono::steady_clock::now();
};

// Stands still until Advance is called; both readings move together.
class ManualSimClock : public SimClock {
  public:
    explicit ManualSimClock(
        std::chrono::system_clock::time_point wallStart = std::chrono::system_clock::time_point{});
    std::chrono::milliseconds Elapsed() const override;
    std::chrono::system_clock::time_point WallNow() const override;
    void Advance(std::chrono::milliseconds step);

  private:
    mutable std::mutex lock_;
    std::chrono::milliseconds elapsed_{0};
    std::chrono::system_clock::time_point wallStart_;
};
