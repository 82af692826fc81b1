/*
 * Supplies time from the system clocks or from a stored reading that moves only through Advance;
 * that reading sits behind a mutex, so one thread may advance it while another reads.
 */
#include "sim_clock.h"

std::chrono::milliseconds SteadySimClock::Elapsed() const {
    // Counts from the construction of the object; duration_cast drops fractions of a millisecond.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 origin_);
}

std::chrono::system_clock::time_point SteadySimClock::WallNow() const {
    return std::chrono::system_clock::now();
}

ManualSimClock::ManualSimClock(std::chrono::system_clock::time_point wallStart)
    : wallStart_(wallStart) {}

std::chrono::milliseconds ManualSimClock::Elapsed() const {
    std::lock_guard guard(lock_);
    return elapsed_;
}

std::chrono::system_clock::time_point ManualSimClock::WallNow() const {
    std::lock_guard guard(lock_);
    return wallStart_ + elapsed_;
}

void ManualSimClock::Advance(std::chrono::milliseconds step) {
    std::lock_guard guard(lock_);
    elapsed_ += step;
}
