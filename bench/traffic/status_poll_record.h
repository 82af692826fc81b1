#pragma once

#include <cstdint>

#include "exchange_record.h"

// One answered "C10" status poll of a simulated 3480 at address 1, as the link worker records
// it: a real reply, so that a row drawn from it decodes like the console's own.
ExchangeRecord StatusPollRecord(int64_t startedMs);
