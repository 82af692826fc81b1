#pragma once

#include "console_services.h"
#include "prompts.h"

// What the station decoding asks of a console, for a program without one: samples and messages
// go nowhere (the gateway publishes from the record instead), and nothing is ever submitted.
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
    int ShowMessage(const QString&, int) override { return 0; }
    int RecordSample(uint16_t, uint16_t, uint16_t) override { return 0; }
    void PostUnitChange(int unit) override { unit_ = unit; }
    int TempUnit() const override { return unit_; }
    CurveSurface* Curve() override { return nullptr; }
    void InvalidateCurve() override {}
    IPrompts& Prompts() override { return prompts_; }
    bool IsOpen() const override { return false; }
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

  private:
    HeadlessPrompts prompts_;
    int unit_ = 0;
};
