#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

#include "exchange_record.h"
#include "link_request.h"
#include "link_result.h"
#include "link_worker.h"
#include "result_handoff.h"
#include "transport.h"

// The reply to one submitted command: the result of the exchange and, when it was answered, the
// reply payload (address, 'P' or 'N', the command's code, data).
struct LinkReply {
    LinkResult result = link_result::kTimeout;
    QByteArray reply;
    // Answered, with the station's refusal: never an "ok".
    bool Refused() const { return result >= 0 && reply.size() > 1 && reply.at(1) == 'N'; }
};

// Exchanges over one transport for a caller on the thread that owns the line (it runs the event
// loop a serial port needs): owns the request record, the link worker and the hand-off of its
// results, so that every exchange is matched, drained and observed as the console's are.
// Submit returns once the exchange is done, handling the thread's events meanwhile.
class LinkClient {
  public:
    LinkClient(ITransport& transport, TransportKind kind);
    ~LinkClient();  // stops the worker
    LinkClient(const LinkClient&) = delete;
    LinkClient& operator=(const LinkClient&) = delete;

    // Starts the worker; false when no thread could be made.
    bool Start();
    void SetTimeoutSeconds(int seconds) { timeoutSeconds_ = seconds; }
    // Told of every exchange, stale replies too; nullptr for none. Outlives the client.
    void SetExchangeObserver(IExchangeObserver* observer) { worker_.SetExchangeObserver(observer); }

    // One exchange of `text` (printable ASCII) with the station at `address`. A text too long
    // for a frame fails with -9 without being sent; a client not started fails with -1.
    LinkReply Submit(uint8_t address, const QString& text);

  private:
    void OnResult(const LinkResultMessage& message);

    TransportKind kind_;
    int timeoutSeconds_ = 1;
    LinkRequest request_;
    QObject context_;
    // Declared before the worker: the worker's sink uses it until the worker is gone.
    ResultHandoff handoff_;
    LinkWorker worker_;
    bool waiting_ = false;
    LinkReply last_;
};
