#pragma once

#include <string>

#include "kernel_hid_endpoint.h"

// The device side of a USB gadget's HID function (f_hid, e.g. /dev/hidg0): what the host reads
// as input reports is written here, its output reports are read here. The gadget (ids, report
// descriptor, 64-byte reports) is set up beforehand through configfs.
class HidgEndpoint final : public IKernelHidEndpoint {
  public:
    explicit HidgEndpoint(std::string devicePath);
    ~HidgEndpoint() override;
    HidgEndpoint(const HidgEndpoint&) = delete;
    HidgEndpoint& operator=(const HidgEndpoint&) = delete;

    bool Begin(std::string* error) override;
    int Descriptor() const override { return fd_; }
    bool ReceiveOutput(std::vector<uint8_t>* report) override;
    bool SendInput(const std::vector<uint8_t>& report, int wakeFd) override;
    std::string Describe() const override { return devicePath_; }

  private:
    const std::string devicePath_;
    int fd_ = -1;
};
