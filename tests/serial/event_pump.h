#pragma once

#include <QCoreApplication>
#include <chrono>
#include <thread>

// Keeps the calling (owner) thread handling the port's notifications until done() holds.
// Returns false when the bound ran out first.
template <typename Done>
bool PumpUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
