#include "station_rules.h"

#include <memory>

#include "decoding.h"
#include "station_state.h"

namespace {

// Address, acceptance, group, sub-code and the two status bytes before the unit's.
constexpr int kStatusBytesEnd = 6;

}  // namespace

void FollowReply(StationModel model, StationRules& rules, const uint8_t* payload, int length) {
    if (payload == nullptr || length < kStatusBytesEnd || payload[1] != 'P') {
        return;
    }
    // The whole record is large; only the kept fields go in and come out.
    const auto state = std::make_unique<StationState>();
    StationRecord& r = state->record;
    r.unit = rules.unit;
    r.tempLower = rules.tempLower;
    r.tempUpper = rules.tempUpper;
    DecodeReply(model, *state, payload + 2, length - 2);
    rules.unit = r.unit;
    rules.tempLower = r.tempLower;
    rules.tempUpper = r.tempUpper;
}
