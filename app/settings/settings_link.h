#pragma once

#include <QString>

#include <cstdint>
#include <functional>

#include "link_result.h"

// The exchanges a settings run needs: one request to one address at a time, its result handed
// back later on the run's thread (never from inside Submit).
class ISettingsLink {
  public:
    // The reply payload (address byte first) when result >= 0.
    using Receiver = std::function<void(LinkResult result, const uint8_t* payload, int length)>;

    virtual ~ISettingsLink() = default;
    virtual void SetReceiver(Receiver receiver) = 0;
    // 0 when the request is on its way; anything else: no result will come.
    virtual int Submit(uint8_t address, const QString& text, int timeoutSeconds) = 0;
    // Whether the request of the last failed exchange may still reach the station (a USB report
    // the kernel still holds).
    virtual bool RequestMayStillArrive() const = 0;
};
