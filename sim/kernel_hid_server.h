#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "kernel_hid_endpoint.h"
#include "request_frame_reader.h"
#include "sim_bus.h"
#include "wake_pipe.h"

// Serves a bus on a HID device of the kernel (uhid or a gadget's f_hid): output reports carry
// request frames in any number of reports, each reply goes back as 64-byte input reports, the
// last one padded with zeros; a pause of the station (the pieces fault) delays the reports after
// it. Runs on a thread of its own until Stop().
class KernelHidServer {
  public:
    KernelHidServer(SimBus& bus, std::unique_ptr<IKernelHidEndpoint> endpoint);
    ~KernelHidServer();
    KernelHidServer(const KernelHidServer&) = delete;
    KernelHidServer& operator=(const KernelHidServer&) = delete;

    bool Start(std::string* error);
    void Stop();
    std::string Describe() const { return endpoint_->Describe(); }

  private:
    void Run();
    void Send(const ReplyWire& wire);

    SimBus& bus_;
    std::unique_ptr<IKernelHidEndpoint> endpoint_;
    WakePipe wake_;
    RequestFrameReader reader_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The input reports a reply goes out in: 64 data bytes each, the last padded with zeros, each
// after the pauses the station made before its bytes.
struct HidInputReport {
    std::vector<uint8_t> data;
    std::chrono::milliseconds pauseBefore{0};
};
std::vector<HidInputReport> ReplyInputReports(const ReplyWire& wire);
