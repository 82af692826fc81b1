#pragma once

#include "hid_backend.h"

// HID devices through hidapi's hidraw backend. The report descriptor comes from the hidraw
// device's report_descriptor file in sysfs (readable without access to the device), or else
// from the descriptor ioctl.
class HidapiBackend final : public IHidBackend {
  public:
    HidapiBackend();
    ~HidapiBackend() override;
    HidapiBackend(const HidapiBackend&) = delete;
    HidapiBackend& operator=(const HidapiBackend&) = delete;

    std::vector<HidDeviceInfo> Enumerate() override;
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override;
    std::unique_ptr<IHidConnection> Open(const std::string& path, HidOpenError* error) override;

  private:
    bool initialised_ = false;
};
