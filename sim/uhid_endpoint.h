#pragma once

#include <string>

#include "kernel_hid_endpoint.h"

// A station's HID device made by the kernel's uhid driver: the kernel's own hidraw node (and
// hidapi's enumeration through sysfs) then sees the station's ids and report descriptor. The
// device goes away when this object is destroyed or the process ends. Needs write access to
// /dev/uhid (root on most systems).
class UhidEndpoint final : public IKernelHidEndpoint {
  public:
    explicit UhidEndpoint(std::string devicePath = "/dev/uhid");
    ~UhidEndpoint() override;
    UhidEndpoint(const UhidEndpoint&) = delete;
    UhidEndpoint& operator=(const UhidEndpoint&) = delete;

    bool Begin(std::string* error) override;
    int Descriptor() const override { return fd_; }
    bool ReceiveOutput(std::vector<uint8_t>* report) override;
    bool SendInput(const std::vector<uint8_t>& report, int wakeFd) override;
    // The hidraw node the kernel made for the device ("/dev/hidrawN"), once it is there.
    std::string Describe() const override { return hidrawNode_; }

  private:
    std::string FindHidrawNode() const;

    const std::string devicePath_;
    const std::string uniq_;  // tells this device apart in sysfs
    int fd_ = -1;
    std::string hidrawNode_;
};
