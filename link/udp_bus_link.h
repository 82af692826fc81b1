#pragma once

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "bus_link.h"
#include "udp_transport.h"

// "HOST:PORT" of a bus reached over UDP: an IPv4 address (or localhost) and a port 1..65535.
// Empty with the reason in *error when the text is not of that form.
std::optional<UdpEndpoint> ParseUdpBusAddress(const QString& text, QString* error);

// A bus reached over UDP with the console's "ethernet" transport: each exchange binds the local
// port (7500), sends the request to the station's address and awaits its reply there. Every UDP
// bus of this process that uses the same local port takes turns on it, one exchange at a time,
// so that two buses never try to hold it at once. The link counts as gone while another program
// holds the port (every exchange would fail), and opens again once it is free.
class UdpBusLink final : public IBusLink {
  public:
    UdpBusLink(const UdpEndpoint& station, uint16_t localPort);

    // Checks that the local port can be had; false with the reason when another program has it.
    bool Open(QString* error) override;
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    ITransport& Transport() override { return turns_; }

    // The transport itself; tests shorten its second.
    UdpTransport& Udp() { return udp_; }

  private:
    // The transport's steps, each exchange in the local port's turn.
    class Turns final : public ITransport {
      public:
        explicit Turns(UdpBusLink& link) : link_(link) {}
        LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override;
        LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override;
        LinkResult ReceiveAnswer(const ReplyKey& key, const StaleReplySink& onStale,
                                 uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override;

      private:
        LinkResult InTurn(const std::function<LinkResult()>& exchange);
        UdpBusLink& link_;
    };

    UdpTransport udp_;
    std::shared_ptr<std::mutex> portTurn_;
    std::atomic<bool> open_{false};
    Turns turns_{*this};
};
