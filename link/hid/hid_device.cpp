#include "hid_device.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "report_descriptor.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

HidDevice::HidDevice(IHidBackend& backend) : backend_(backend) {}

HidDevice::~HidDevice() {
    CloseDevice();
}

bool HidDevice::FindAndOpen() {
    // A station plugged in again replaces what is left of the earlier one.
    CloseDevice();
    OpenFailure failure = OpenFailure::NotFound;
    std::string path;
    std::unique_ptr<IHidConnection> opened;
    for (const HidDeviceInfo& info : backend_.Enumerate()) {
        if (info.path.empty()) {
            continue;
        }
        if (info.vendorId != kStationVendorId || info.productId != kStationProductId) {
            continue;
        }
        // Set before the checks, so that a failure can name the device it concerns. The search
        // ends at this first match whatever comes of it; a second station is not tried.
        path = info.path;
        if (OutputReportLength(backend_.ReportDescriptor(info.path)) != kHidReportLength) {
            failure = OpenFailure::ReportLength;
            break;
        }
        HidOpenError error = HidOpenError::None;
        opened = backend_.Open(info.path, &error);
        failure = opened ? OpenFailure::None
                         : (error == HidOpenError::NoPermission ? OpenFailure::NoPermission
                                                                : OpenFailure::OpenFailed);
        break;
    }
    // Taken only now, so that slow enumeration or opening does not block IsOpen or the checks of a
    // running transfer.
    std::lock_guard lock(lock_);
    lastFailure_ = failure;
    lastPath_ = path;
    if (!opened) {
        return false;
    }
    connection_ = std::move(opened);
    // A transfer begun on the earlier connection sees the new number and ends, even though the
    // device is open again by then.
    ++generation_;
    return true;
}

bool HidDevice::StartEvents() {
    std::lock_guard lock(lock_);
    if (!connection_) {
        return false;
    }
    stopEvent_ = false;
    opened_ = true;
    return true;
}

// The connection is moved out under the lock but released after it, so a slow close holds up no
// one. Closing twice does no harm; it only raises the generation again.
void HidDevice::CloseDevice() {
    std::shared_ptr<IHidConnection> released;
    {
        std::lock_guard lock(lock_);
        released = std::move(connection_);
        connection_.reset();
        opened_ = false;
        ++generation_;
    }
    // A read or write still running keeps its own reference; the device goes with the last one.
}

bool HidDevice::IsOpen() const {
    std::lock_guard lock(lock_);
    return opened_;
}

// Works once and only on a transfer already running: the transfer consumes the flag, and the next
// one clears it when it starts.
void HidDevice::SetStopEvent() {
    stopEvent_ = true;
}

HidDevice::OpenFailure HidDevice::lastOpenFailure() const {
    std::lock_guard lock(lock_);
    return lastFailure_;
}

std::string HidDevice::lastOpenPath() const {
    std::lock_guard lock(lock_);
    return lastPath_;
}

HidDevice::Held HidDevice::Hold() const {
    std::lock_guard lock(lock_);
    if (!opened_) {
        return {};
    }
    // Both are taken under one lock, so the number belongs to this very connection.
    return {connection_, generation_};
}

bool HidDevice::StillHeld(const Held& held) const {
    std::lock_guard lock(lock_);
    return opened_ && generation_ == held.generation;
}

std::chrono::milliseconds HidDevice::SliceFor(Clock::time_point deadline, bool limited) const {
    if (!limited) {
        return kWaitSlice;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A deadline already past gives 0 and not a negative wait. The cast above cuts off fractions,
    // so 0 can also mean that less than a millisecond is left; the callers therefore check the
    // clock as well.
    return std::clamp(left, std::chrono::milliseconds(0), kWaitSlice);
}

LinkResult HidDevice::WriteReports(const uint8_t* bytes, int n, int timeoutSeconds) {
    stopEvent_ = false;
    leftInKernel_ = false;
    const Held held = Hold();
    if (!held.connection) {
        return link_result::kTransportFail4;
    }
    const bool limited = timeoutSeconds >= 0;
    LinkResult written = 0;
    while (written < n) {
        const int chunk = std::min(kHidReportData, n - written);
        std::array<uint8_t, kHidReportLength> report{};
        std::memcpy(report.data() + 1, bytes + written, static_cast<size_t>(chunk));
        const auto deadline = Clock::now() + second_ * std::max(timeoutSeconds, 0);
        for (;;) {
            if (stopEvent_.exchange(false)) {
                return written;
            }
            if (!StillHeld(held)) {
                return link_result::kTransportFail3;
            }
            const auto slice = SliceFor(deadline, limited);
            if (limited && slice.count() == 0 && Clock::now() >= deadline) {
                // A report handed over may still reach the station while the kernel holds it:
                // the write has failed only once it is known not to have.
                // A stop or a close still ends the wait at once.
                const auto settleEnd = Clock::now() + kernelWriteBound_;
                int settled = -1;
                while (settled < 0 && Clock::now() < settleEnd) {
                    if (stopEvent_.exchange(false)) {
                        leftInKernel_ = true;
                        return written;
                    }
                    if (!StillHeld(held)) {
                        leftInKernel_ = true;
                        return link_result::kTransportFail3;
                    }
                    settled = held.connection->SettleWrite(
                        report.data(), report.size(),
                        static_cast<int>(SliceFor(settleEnd, true).count()));
                }
                if (settled > 0) {
                    break;
                }
                leftInKernel_ = settled < 0;
                return link_result::kTimeout;
            }
            // A report handed to a device that takes none stays in the kernel beyond any
            // budget or stop, so the write waits here, in slices, until the device can take it.
            const int writable = held.connection->WaitWritable(static_cast<int>(slice.count()));
            if (writable < 0) {
                return link_result::kTransportFail3;
            }
            if (writable == 0) {
                continue;
            }
            const int result = held.connection->Write(report.data(), report.size(),
                                                      static_cast<int>(slice.count()));
            if (result < 0) {
                return link_result::kTransportFail4;
            }
            if (result == 0) {
                continue;  // not taken yet: wait on
            }
            if (result != kHidReportLength) {
                return link_result::kTransportFail2;
            }
            break;
        }
        written += chunk;
    }
    return written;
}

LinkResult HidDevice::ReadReport(uint8_t* destination, int timeoutSeconds) {
    return ReadReportUntil(destination, timeoutSeconds >= 0,
                           Clock::now() + second_ * std::max(timeoutSeconds, 0));
}

LinkResult HidDevice::ReadReportWithin(uint8_t* destination, std::chrono::milliseconds wait) {
    return ReadReportUntil(destination, true,
                           Clock::now() + std::max(wait, std::chrono::milliseconds(0)));
}

LinkResult HidDevice::ReadReportUntil(uint8_t* destination, bool limited,
                                      std::chrono::steady_clock::time_point deadline) {
    stopEvent_ = false;
    const Held held = Hold();
    if (!held.connection) {
        return link_result::kCrcError;  // the read could not be started
    }
    // One byte more than a report, so that an over-long one shows.
    std::array<uint8_t, kHidReportLength + 1> report{};
    for (;;) {
        if (stopEvent_.exchange(false)) {
            return link_result::kTransportFail3;
        }
        if (!StillHeld(held)) {
            return link_result::kTransportFail4;
        }
        const auto slice = SliceFor(deadline, limited);
        if (limited && slice.count() == 0 && Clock::now() >= deadline) {
            return link_result::kTimeout;
        }
        // The report lands in this function's own buffer, and no read outlives the call.
        const int result =
            held.connection->Read(report.data(), report.size(), static_cast<int>(slice.count()));
        if (result == 0) {
            continue;
        }
        if (result != kHidReportLength || report[0] != 0) {
            return link_result::kTransportFail2;
        }
        std::memcpy(destination, report.data() + 1, kHidReportData);
        return kHidReportData;
    }
}

int HidDevice::DiscardWaitingReports() {
    const Held held = Hold();
    if (!held.connection) {
        return 0;
    }
    // Bounded, so that a device that never stops sending cannot hold the exchange here.
    constexpr int kMostDiscarded = 64;
    std::array<uint8_t, kHidReportLength + 1> report{};
    int discarded = 0;
    while (discarded < kMostDiscarded && StillHeld(held) &&
           held.connection->Read(report.data(), report.size(), 0) > 0) {
        ++discarded;
    }
    return discarded;
}
