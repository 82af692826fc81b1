#include "usb_bus_link.h"

#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace {

// The path with its links resolved when it names a file (a udev link to /dev/hidrawN).
QString Resolved(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}

// A connection that remembers whether the device failed it (-1: it went away).
class FlaggingConnection final : public IHidConnection {
  public:
    FlaggingConnection(std::unique_ptr<IHidConnection> inner,
                       std::shared_ptr<std::atomic<bool>> failed)
        : inner_(std::move(inner)), failed_(std::move(failed)) {}
    int WaitWritable(int waitMs) override { return Flag(inner_->WaitWritable(waitMs)); }
    int Write(const uint8_t* report, size_t length, int waitMs) override {
        return Flag(inner_->Write(report, length, waitMs));
    }
    // -1 here is a report still in the kernel, not a device gone.
    int SettleWrite(const uint8_t* report, size_t length, int waitMs) override {
        return inner_->SettleWrite(report, length, waitMs);
    }
    int Read(uint8_t* report, size_t room, int waitMs) override {
        return Flag(inner_->Read(report, room, waitMs));
    }

  private:
    int Flag(int result) {
        if (result < 0) {
            *failed_ = true;
        }
        return result;
    }
    std::unique_ptr<IHidConnection> inner_;
    std::shared_ptr<std::atomic<bool>> failed_;
};

}  // namespace

// The backend as the device sees it: only the named device is listed, and every connection
// it opens reports its failure to the link.
class UsbBusLink::Chosen final : public IHidBackend {
  public:
    Chosen(std::shared_ptr<IHidBackend> backend, QString port)
        : backend_(std::move(backend)), port_(std::move(port)) {}

    std::vector<HidDeviceInfo> Enumerate() override {
        std::vector<HidDeviceInfo> devices = backend_->Enumerate();
        if (port_ == kUsbFirstStation) {
            return devices;
        }
        const QString wanted = Resolved(port_);
        std::erase_if(devices, [&](const HidDeviceInfo& info) {
            const QString path = QString::fromStdString(info.path);
            return path != port_ && Resolved(path) != wanted;
        });
        return devices;
    }
    std::vector<uint8_t> ReportDescriptor(const std::string& path) override {
        return backend_->ReportDescriptor(path);
    }
    std::unique_ptr<IHidConnection> Open(const std::string& path, HidOpenError* error) override {
        std::unique_ptr<IHidConnection> inner = backend_->Open(path, error);
        if (!inner) {
            return nullptr;
        }
        auto failed = std::make_shared<std::atomic<bool>>(false);
        {
            std::lock_guard lock(lock_);
            failed_ = failed;
        }
        return std::make_unique<FlaggingConnection>(std::move(inner), std::move(failed));
    }

    // Whether the connection opened last has failed.
    bool Failed() const {
        std::lock_guard lock(lock_);
        return failed_ && *failed_;
    }

  private:
    std::shared_ptr<IHidBackend> backend_;
    QString port_;
    mutable std::mutex lock_;
    std::shared_ptr<std::atomic<bool>> failed_;  // of the latest connection only
};

QString HidOpenFailureText(const HidDevice& device, const QString& port) {
    const QString path = QString::fromStdString(device.lastOpenPath());
    switch (device.lastOpenFailure()) {
        case HidDevice::OpenFailure::ReportLength:
            return QStringLiteral(
                       "the USB device at %1 has the station's ids but not its "
                       "65-byte reports")
                .arg(path);
        case HidDevice::OpenFailure::NoPermission:
            return QStringLiteral(
                       "no permission to open the USB station at %1: install the "
                       "udev rule %2 (see docs/usb.md)")
                .arg(path, QLatin1String(kStationUdevRule));
        case HidDevice::OpenFailure::OpenFailed:
            return QStringLiteral("cannot open the USB station at %1").arg(path);
        default:
            return port.isEmpty() || port == kUsbFirstStation
                       ? QStringLiteral("no USB station found (vendor 9966, product AA88)")
                       : QStringLiteral("no USB station at %1").arg(port);
    }
}

UsbBusLink::UsbBusLink(std::shared_ptr<IHidBackend> backend, QString port)
    : port_(port),
      chosen_(std::make_unique<Chosen>(std::move(backend), std::move(port))),
      device_(*chosen_) {}

UsbBusLink::~UsbBusLink() {
    Close();
}

bool UsbBusLink::Open(QString* error) {
    if (device_.FindAndOpen() && device_.StartEvents()) {
        return true;
    }
    if (error == nullptr) {
        return false;
    }
    *error = HidOpenFailureText(device_, port_);
    return false;
}

void UsbBusLink::Close() {
    device_.CloseDevice();  // a read or write waiting on it ends
}

LinkResult UsbBusLink::Watched::Send(const uint8_t* payload, int n, int timeoutSeconds) {
    return CloseIfGone(link_.transport_.Send(payload, n, timeoutSeconds));
}

LinkResult UsbBusLink::Watched::Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) {
    return CloseIfGone(link_.transport_.Receive(payloadOut, lengthOut, timeoutSeconds));
}

LinkResult UsbBusLink::Watched::ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                                              uint8_t* payloadOut, int* lengthOut,
                                              int timeoutSeconds) {
    return CloseIfGone(
        link_.transport_.ReceiveAnswer(key, onStale, payloadOut, lengthOut, timeoutSeconds));
}

LinkResult UsbBusLink::Watched::CloseIfGone(LinkResult r) {
    if (r < 0 && link_.chosen_->Failed()) {
        link_.device_.CloseDevice();  // the poller sees the bus gone; the gateway reopens it
    }
    return r;
}
