#pragma once

#include "console_services.h"
#include "prompts.h"

// What the station decoding asks of a console, for code that decodes without one (the gateway,
// the settings runs, the traffic monitor): samples go nowhere, nothing is ever submitted, and
// only the last message shown is kept.
class HeadlessPrompts final : public IPrompts {
  public:
    void Message(const QString&, const QString&) override {}
    Answer Question(const QString&, const QString&) override { return Answer::Cancel; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }
};

class HeadlessConsole final : public IConsoleServices {
  public:
    int SubmitCommand(const QString&, int) override { return -2; }
    int SubmitRangeCommand(const QString&, int) override { return -2; }
    int ShowMessage(const QString& text, int) override {
        lastMessage = text;
        return 0;
    }
    int RecordSample(uint16_t, uint16_t, uint16_t) override { return 0; }
    void PostUnitChange(int unit) override { unit_ = unit; }
    int TempUnit() const override { return unit_; }
    CurveSurface* Curve() override { return nullptr; }
    void InvalidateCurve() override {}
    IPrompts& Prompts() override { return prompts_; }
    bool IsOpen() const override { return false; }
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

    QString lastMessage;

  private:
    HeadlessPrompts prompts_;
    int unit_ = 0;
};
