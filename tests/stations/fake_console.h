/*
 * Stands in for the console and the temperature curve, so that decoding can be tested without a
 * window. The fakes keep the arguments of the calls that matter in public vectors and counters,
 * and answer with fixed values or with fields a test can set. DecodeOnto joins the steps: it
 * decodes a reply into the state, queues the follow-ups there, then applies the findings to the
 * console. RefusalOnto turns a refused reply straight into one message.
 */
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "console_curve.h"
#include "console_findings.h"
#include "console_services.h"
#include "curve_calls.h"
#include "decoding.h"
#include "prompts.h"

struct ShownMessage {
    QString text;
    int seconds;
    bool operator==(const ShownMessage&) const = default;
};

// Answers as a user who backs out: questions get Cancel, and file or folder choices come back
// empty.
class NoPrompts : public IPrompts {
  public:
    void Message(const QString&, const QString&) override {}
    Answer Question(const QString&, const QString&) override { return Answer::Cancel; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }
};

// Records what the decoding hands to the console.
class FakeConsole : public IConsoleServices {
  public:
    int SubmitCommand(const QString& text, int timeoutSeconds) override {
        submitted.emplace_back(text, timeoutSeconds);
        return 0;
    }
    // Range commands land in the same list as plain ones, so a test cannot tell from it which call
    // was used.
    int SubmitRangeCommand(const QString& text, int timeoutSeconds) override {
        return SubmitCommand(text, timeoutSeconds);
    }
    int ShowMessage(const QString& text, int seconds) override {
        messages.push_back({text, seconds});
        return 0;
    }
    int RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3) override {
        samples.push_back({ch1, ch2, ch3});
        return 0;
    }
    // Keeps the latest unit for TempUnit() to report, while the list also shows repeated posts of
    // the same unit.
    void PostUnitChange(int unit) override {
        tempUnit = unit;
        unitPosts.push_back(unit);
    }
    int TempUnit() const override { return tempUnit; }
    CurveSurface* Curve() override { return curve; }
    void InvalidateCurve() override { ++invalidations; }
    IPrompts& Prompts() override { return prompts; }
    bool IsOpen() const override { return true; }
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

    std::vector<std::pair<QString, int>> submitted;
    std::vector<ShownMessage> messages;
    std::vector<std::array<uint16_t, 3>> samples;
    std::vector<int> unitPosts;
    int tempUnit = 0;
    int invalidations = 0;
    // Not owned, and null until a test points it at a surface that must outlive its use here.
    CurveSurface* curve = nullptr;
    NoPrompts prompts;
};

// Records every curve call with the series it was given.
class RecordingCurve : public CurveCalls {
  public:
    struct Series {
        CurveColour colour;
        std::vector<int> times;
        std::vector<int> temps;
        int redrawGrid;
    };
    int SetScale(int unit, int span) override {
        scales.emplace_back(unit, span);
        return scaleResult;
    }
    void DrawGrid() override { ++grids; }
    void DrawSeries(CurveColour colour, const int* times, const int* temps, unsigned count,
                    int redrawGrid) override {
        // Copies count entries from both arrays, so the series can still be checked after the
        // caller's buffers are gone or reused.
        series.push_back({colour, std::vector<int>(times, times + count),
                          std::vector<int>(temps, temps + count), redrawGrid});
    }
    void Invalidate() override { ++invalidations; }

    // Handed back by SetScale; a test sets it negative to act out a refused scale.
    int scaleResult = 0;
    std::vector<std::pair<int, int>> scales;
    int grids = 0;
    int invalidations = 0;
    std::vector<Series> series;
};

// Decodes as a container does: the follow-ups into the state, the rest onto the console.
inline void DecodeOnto(IConsoleServices& console, StationModel model, StationState& state,
                       const uint8_t* bytes, int length, CurveCalls& curve) {
    const ReplyFindings found = DecodeReply(model, state, bytes, length, curve);
    QueueFollowUps(state, found);
    ApplyReplyFindings(console, found);
}
// The ConsoleCurve wraps the same console and lives just for this call.
inline void DecodeOnto(IConsoleServices& console, StationModel model, StationState& state,
                       const uint8_t* bytes, int length) {
    ConsoleCurve curve(console);
    DecodeOnto(console, model, state, bytes, length, curve);
}
// A refusal shown as a container shows it.
inline void RefusalOnto(IConsoleServices& console, StationModel model, const uint8_t* bytes,
                        int length) {
    const ReplyMessage refusal = RefusalMessage(model, bytes, length);
    console.ShowMessage(refusal.text, refusal.seconds);
}
