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

#include "console_services.h"
#include "curve_calls.h"
#include "decoding.h"
#include "fuzz_check.h"
#include "prompts.h"
#include "station_state.h"
#include "status_display.h"

namespace {

constexpr StationModel kModel = static_cast<StationModel>(ZR_FUZZ_MODEL);
// What the container copies of a reply before decoding it.
constexpr size_t kReplyBufferSize = 195;
constexpr size_t kBodyOffset = 2;
constexpr unsigned kMostPointsDrawn = 900;

class SilentPrompts : public IPrompts {
  public:
    void Message(const QString&, const QString&) override {}
    Answer Question(const QString&, const QString&) override { return Answer::Cancel; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }
};

// The console as decoding sees it; checks what decoding hands over.
class CheckingConsole : public IConsoleServices {
  public:
    int SubmitCommand(const QString& text, int) override {
        Check(!text.isEmpty());
        return 0;
    }
    int SubmitRangeCommand(const QString& text, int seconds) override {
        return SubmitCommand(text, seconds);
    }
    int ShowMessage(const QString& text, int seconds) override {
        Check(!text.isEmpty() && seconds >= 0);
        return 0;
    }
    int RecordSample(uint16_t, uint16_t, uint16_t) override { return 0; }
    void PostUnitChange(int unit) override {
        Check(unit == kUnitCelsius || unit == kUnitFahrenheit);
        unit_ = unit;
    }
    int TempUnit() const override { return unit_; }
    CurveSurface* Curve() override { return nullptr; }
    void InvalidateCurve() override {}
    IPrompts& Prompts() override { return prompts_; }
    bool IsOpen() const override { return true; }
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

  private:
    int unit_ = kUnitCelsius;
    SilentPrompts prompts_;
};

// Reads every point it is given, so that a series longer than its arrays is caught.
class CheckingCurve : public CurveCalls {
  public:
    int SetScale(int unit, int span) override {
        Check(unit == kUnitCelsius || unit == kUnitFahrenheit);
        Check(span > 0);
        return 0;
    }
    void DrawGrid() override {}
    void DrawSeries(QRgb, const int* times, const int* temps, unsigned count, int) override {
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
    CheckingConsole console;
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
        DecodeReply(kModel, state, reply.get() + kBodyOffset,
                    static_cast<int>(length - kBodyOffset), console, curve);
        CheckState(state);
        RefreshShownPage(state);
        CheckState(state);
    }
    return 0;
}
