#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

#include "connection_state.h"
#include "transport.h"

// The link steps the connection controller takes; the console's are over its serial port, its
// USB link and its "ethernet" transport, a test's over a fake.
class IConnectionLinks {
  public:
    virtual ~IConnectionLinks() = default;
    // Opens the port and sets the line; false leaves it closed.
    virtual bool OpenSerial(const QString& path) = 0;
    // Why the port would not open, when a lock file stands in the way; empty otherwise.
    virtual QString SerialLockText(const QString& path) = 0;
    virtual void CloseSerial() = 0;
    virtual bool OpenUsb() = 0;
    virtual void CloseUsb() = 0;
    virtual void SetEthernetEndpoint(const std::array<uint8_t, 4>& address, uint16_t port) = 0;
};

// What the Open/Close press asked for: the interface and the fields it reads.
struct ConnectionRequest {
    TransportKind kind = TransportKind::Rs232;
    QString serialPath;  // the device path of the selected or typed port
    QString ip;
    QString udpPort;
};

// What the window shows after a press.
struct ConnectionOutcome {
    enum class Check { Keep, Offer, Withdraw };
    // The link opened or closed, or broadcasting went on or off.
    bool changed = false;
    // "Check connection" offered after a failed open, withdrawn after a successful one.
    Check check = Check::Keep;
    // Set in the message line at once (empty clears it); nullopt leaves the line.
    std::optional<QString> messageLine;
    // Shown in the message line for kNoticeSeconds.
    QString notice;
    // The station is told the port state; not after a failed serial open, which shows nothing.
    bool tellStation = true;

    static constexpr int kNoticeSeconds = 3;
};

// The console's Open/Close steps per interface, over the open state it owns. Widget-free: the
// window passes its fields in and shows the outcome.
class ConnectionController {
  public:
    explicit ConnectionController(IConnectionLinks& links) : links_(links) {}

    // The Open/Close press: closes an open link, opens a closed one, or switches "ethernet_udp"
    // broadcasting on or off.
    ConnectionOutcome OpenClose(const ConnectionRequest& request);

    const ConnectionState& state() const { return state_; }

  private:
    ConnectionOutcome Close(TransportKind kind);
    ConnectionOutcome Open(const ConnectionRequest& request);
    // nullopt: opened; otherwise the failure's outcome.
    std::optional<ConnectionOutcome> OpenSerial(const QString& path);
    std::optional<ConnectionOutcome> OpenEthernet(const QString& ip, const QString& udpPort);

    IConnectionLinks& links_;
    ConnectionState state_;
};
