#pragma once

#include <cstdint>

#include "link_result.h"

// A run that borrows the console's link for its own exchanges (the settings copy). While it owns
// the link, the results of its exchanges come to it instead of the selected container, and the
// pages' submissions are held back, so no poll lands between its requests.
class ILinkOwner {
  public:
    virtual ~ILinkOwner() = default;
    // The reply payload (address byte first) of an accepted exchange, or the failure code.
    virtual void OnOwnedResult(LinkResult result, const uint8_t* payload, int length) = 0;
};
