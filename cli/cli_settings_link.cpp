#include "cli_settings_link.h"

#include "cli_options.h"
#include "hid_backend.h"
#include "hid_device.h"
#include "hid_transport.h"
#include "hidapi_backend.h"
#include "ipv4.h"
#include "serial_connect.h"
#include "serial_lock.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_transport.h"
#include "udp_socket.h"
#include "udp_transport.h"

namespace {

class SerialSettingsLink final : public CliSettingsLink {
  public:
    explicit SerialSettingsLink(QTextStream& err)
        : transport_(kit_, [&err](const QString& message) { err << message << Qt::endl; }) {
        ConnectSerialTransport(kit_, transport_);
    }
    ~SerialSettingsLink() override {
        if (open_) {
            CloseSerialLink(kit_);
        }
    }
    bool Open(const QString& port, QTextStream& err) {
        const auto report = [&err](const QString& message) { err << message << Qt::endl; };
        open_ = OpenSerialLink(kit_, port, report, report);
        if (!open_) {
            err << SerialOpenFailureText(port, kit_.LastErrorCode()) << Qt::endl;
        }
        return open_;
    }
    ITransport& Transport() override { return transport_; }
    TransportKind Kind() const override { return TransportKind::Rs232; }
    QObject& Context() override { return kit_; }

  private:
    SerialPortKit kit_;
    SerialTransport transport_;
    bool open_ = false;
};

class UdpSettingsLink final : public CliSettingsLink {
  public:
    UdpSettingsLink(const Ipv4& address, uint16_t port, uint16_t localPort) {
        transport_.SetEndpoint(address, port);
        transport_.SetLocalPort(localPort);
    }
    ITransport& Transport() override { return transport_; }
    TransportKind Kind() const override { return TransportKind::Ethernet; }
    QObject& Context() override { return context_; }

  private:
    UdpTransport transport_;
    QObject context_;
};

QString UsbOpenFailureText(const HidDevice& device) {
    const QString path = QString::fromStdString(device.lastOpenPath());
    switch (device.lastOpenFailure()) {
        case HidDevice::OpenFailure::ReportLength:
            return QStringLiteral(
                       "the USB device at %1 has the station's ids but not its 65-byte reports")
                .arg(path);
        case HidDevice::OpenFailure::NoPermission:
            return QStringLiteral(
                       "no permission to open the USB station at %1: install the udev rule %2 "
                       "(see docs/usb.md)")
                .arg(path, QLatin1String(kStationUdevRule));
        case HidDevice::OpenFailure::OpenFailed:
            return QStringLiteral("cannot open the USB station at %1").arg(path);
        default:
            return QStringLiteral("no USB station found (vendor 9966, product AA88)");
    }
}

class UsbSettingsLink final : public CliSettingsLink {
  public:
    explicit UsbSettingsLink(IHidBackend* hid)
        : system_(hid ? nullptr : std::make_unique<HidapiBackend>()),
          device_(hid ? *hid : *system_),
          transport_(device_) {}
    ~UsbSettingsLink() override { device_.CloseDevice(); }
    bool Open(QTextStream& err) {
        if (!device_.FindAndOpen() || !device_.StartEvents()) {
            err << UsbOpenFailureText(device_) << Qt::endl;
            return false;
        }
        return true;
    }
    ITransport& Transport() override { return transport_; }
    TransportKind Kind() const override { return TransportKind::Usb; }
    QObject& Context() override { return context_; }

  private:
    std::unique_ptr<HidapiBackend> system_;
    HidDevice device_;
    HidTransport transport_;
    QObject context_;
};

}  // namespace

std::unique_ptr<CliSettingsLink> CliSettingsLink::Open(const CliOptions& options, IHidBackend* hid,
                                                       QTextStream& err) {
    if (!options.udpHost.isEmpty()) {
        const std::optional<Ipv4> address = ParseIpv4(options.udpHost.toStdString());
        if (!address) {
            err << "not an IPv4 address: " << options.udpHost << Qt::endl;
            return nullptr;
        }
        {
            // Every exchange would fail with "read fail"; say why once.
            UdpSocket probe;
            if (!probe.Valid() || !probe.BindAnyAddress(options.localPort)) {
                err << "local UDP port " << options.localPort
                    << " is held by another program; end it or choose another with --local-port"
                    << Qt::endl;
            }
        }
        return std::make_unique<UdpSettingsLink>(*address, options.udpPort, options.localPort);
    }
    if (options.usb) {
        auto link = std::make_unique<UsbSettingsLink>(hid);
        return link->Open(err) ? std::move(link) : nullptr;
    }
    auto link = std::make_unique<SerialSettingsLink>(err);
    return link->Open(options.port, err) ? std::move(link) : nullptr;
}
