// Input reports as a USB station might send them, read by the console's HID device through
// the reply assembly. Each report is a length byte (what the read says it got, 0..72) and then
// its bytes; the device goes away when the input runs out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "hid_device.h"
#include "hid_transport.h"
#include "sim_hid_station.h"

namespace {

class FuzzedConnection final : public IHidConnection {
  public:
    FuzzedConnection(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    int WaitWritable(int) override { return 1; }
    int Write(const uint8_t*, size_t length, int) override { return static_cast<int>(length); }

    int Read(uint8_t* report, size_t room, int) override {
        if (at_ >= size_) {
            return -1;
        }
        const size_t claimed = data_[at_++] % 73;
        const size_t n = std::min({claimed, size_ - at_, room});
        std::memcpy(report, data_ + at_, n);
        at_ += n;
        return static_cast<int>(n);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class FuzzedBackend final : public IHidBackend {
  public:
    FuzzedBackend(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    std::vector<HidDeviceInfo> Enumerate() override {
        return {{kStationVendorId, kStationProductId, "fuzz"}};
    }
    std::vector<uint8_t> ReportDescriptor(const std::string&) override {
        return SimHidReportDescriptor(kHidReportData);
    }
    std::unique_ptr<IHidConnection> Open(const std::string&, HidOpenError* error) override {
        *error = HidOpenError::None;
        return std::make_unique<FuzzedConnection>(data_, size_);
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedBackend backend(data, size);
    HidDevice device(backend);
    if (!device.FindAndOpen() || !device.StartEvents()) {
        std::abort();  // the station's ids and a 65-byte report: it must open
    }
    HidTransport transport(device);
    const uint8_t request[] = {1, 'C', '1', '0'};
    if (transport.Send(request, sizeof request, 1) < 0) {
        return 0;
    }
    uint8_t payload[LINK_PAYLOAD_MAX + 8];
    int length = -1;
    const LinkResult r = transport.Receive(payload, &length, 1);
    if (r >= 0 && (length < 0 || length > LINK_PAYLOAD_MAX)) {
        std::abort();  // a reply must fit the payload it claims
    }
    device.CloseDevice();
    return 0;
}
