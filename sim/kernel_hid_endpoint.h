#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The device side of a HID device the kernel itself presents to its host side (hidraw): the
// uhid character device, or a USB gadget's f_hid node. Reports carry no id byte either way.
class IKernelHidEndpoint {
  public:
    virtual ~IKernelHidEndpoint() = default;
    // Creates or opens the device; false with a message in *error.
    virtual bool Begin(std::string* error) = 0;
    // Becomes readable when the host side may have sent something.
    virtual int Descriptor() const = 0;
    // Takes what waits; true with the data bytes of an output report in *report, false when it
    // was no output report (or nothing).
    virtual bool ReceiveOutput(std::vector<uint8_t>* report) = 0;
    // Sends one input report of data bytes; waits while the device cannot take it, until
    // wakeFd becomes readable (a stop). False when it was not sent.
    virtual bool SendInput(const std::vector<uint8_t>& report, int wakeFd) = 0;
    // What the host side opens (the hidraw node, or the gadget's node), for the start-up line.
    virtual std::string Describe() const = 0;
};
