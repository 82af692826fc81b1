// Feeds arbitrary positive replies to one model's decoder, the way its container does: each reply
// is cut to the container's buffer, and its body (from the group byte on) is decoded into one
// station state that lives for the whole input, then the shown page's read-outs are refreshed.
//
// Input layout: a series of replies, each a length byte n and then n bytes (fewer at the end of
// the input). Byte 1 of every reply is set to the accepted status 'P'.
// The model is chosen at build time (ZR_FUZZ_MODEL, the StationModel value).
#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "curve_calls.h"
#include "decoding.h"
#include "fuzz_check.h"
#include "station_state.h"
#include "status_display.h"

namespace {

constexpr StationModel kModel = static_cast<StationModel>(ZR_FUZZ_MODEL);
// What the container copies of a reply before decoding it.
constexpr size_t kReplyBufferSize = 195;
constexpr size_t kBodyOffset = 2;
constexpr unsigned kMostPointsDrawn = 900;

// What decoding hands over besides the state.
void CheckFindings(const ReplyFindings& found) {
    for (const ReplyMessage& m : found.messages) {
        Check(!m.text.isEmpty() && m.seconds >= 0);
    }
    if (found.unitChange) {
        Check(*found.unitChange == kUnitCelsius || *found.unitChange == kUnitFahrenheit);
    }
    for (const QString& command : found.followUps) {
        Check(!command.isEmpty());
    }
}

// Reads every point it is given, so that a series longer than its arrays is caught.
class CheckingCurve : public CurveCalls {
  public:
    int SetScale(int unit, int span) override {
        Check(unit == kUnitCelsius || unit == kUnitFahrenheit);
        Check(span > 0);
        return 0;
    }
    void DrawGrid() override {}
    void DrawSeries(CurveColour, const int* times, const int* temps, unsigned count, int) override {
        Check(count <= kMostPointsDrawn);
        long sum = 0;
        for (unsigned i = 0; i < count; ++i) {
            sum += times[i] + temps[i];
        }
        drawn_ += sum != 0;
    }
    void Invalidate() override {}

  private:
    long drawn_ = 0;
};

void CheckState(const StationState& state) {
    const StationRecord& r = state.record;
    Check(r.unit == 0 || r.unit == 1);
    Check(r.runSampleCount >= 0 && r.runSampleCount < static_cast<int>(r.runTimes.size()));
    Check(r.profilePointCount >= 0 && r.profilePointCount <= 255);
    Check(state.sequenceIndex >= -1 &&
          state.sequenceIndex < static_cast<int>(state.commandSequence.size()));
}

void RefreshShownPage(StationState& state) {
    if (kModel == StationModel::Ri7640) {
        const HotAirStatusView view = HotAirStatus(state.record);
        Check(!view.temperatureText.isEmpty());
    } else {
        const OperationStatusView view = RefreshOperationStatus(kModel, state);
        Check(view.channelCount >= 1 && view.channelCount <= 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CheckingCurve curve;
    StationState state;
    size_t at = 0;
    while (at < size) {
        const size_t declared = data[at++];
        const size_t length = std::min({declared, size - at, kReplyBufferSize});
        // A buffer of exactly the reply's size, so that a read past it is caught.
        auto reply = std::make_unique<uint8_t[]>(std::max(length, kBodyOffset));
        std::memcpy(reply.get(), data + at, length);
        at += std::min(declared, size - at);
        if (length < kBodyOffset) {
            continue;
        }
        reply[1] = 'P';
        const ReplyFindings found = DecodeReply(kModel, state, reply.get() + kBodyOffset,
                                                static_cast<int>(length - kBodyOffset), curve);
        CheckFindings(found);
        QueueFollowUps(state, found);
        CheckState(state);
        RefreshShownPage(state);
        CheckState(state);
    }
    return 0;
}
