#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "console_services.h"
#include "ichild_dlg.h"
#include "prompts.h"
#include "station_model.h"
#include "station_state.h"
#include "transport.h"

class ConsoleCore;
class Recorder;

using Sample = std::array<uint16_t, 3>;

class SoakPrompts : public IPrompts {
  public:
    void Message(const QString& text, const QString&) override;
    Answer Question(const QString&, const QString&) override { return Answer::Ok; }
    QString OpenFile(const QString&, const QString&) override { return {}; }
    QString BrowseFolder(const QString&) override { return {}; }
};

// Counts every exchange the link worker makes, by the result of its receive step.
class CountingTransport final : public ITransport {
  public:
    // describe: what the soak knows of the line, looked at after a failure.
    CountingTransport(ITransport& inner, std::function<std::string()> describe)
        : inner_(inner), describe_(std::move(describe)) {}
    LinkResult Send(const uint8_t* payload, int n, int timeoutSeconds) override;
    LinkResult Receive(uint8_t* payloadOut, int* lengthOut, int timeoutSeconds) override;
    long Done() const;
    std::map<std::string, long> Results() const;
    // One line per failed receive: its result, how long it took, the line's state then.
    std::vector<std::string> Failures() const;

  private:
    void Count(LinkResult result);
    ITransport& inner_;
    std::function<std::string()> describe_;
    std::vector<std::string> failures_;
    mutable std::mutex lock_;
    long done_ = 0;
    std::map<std::string, long> results_;
};

// The selected station as a container sees its replies: decodes each positive reply into its
// state (the status temperatures go to the recorder) and polls the status as the operation page
// does, one exchange at a time.
class SoakStation final : public IChildDlg, public IConsoleServices {
  public:
    SoakStation(StationModel model, ConsoleCore& core, Recorder& recorder, IPrompts& prompts);

    // The page's timer: asks for the status unless an exchange is still under way.
    void Poll();
    long Samples() const { return samples_; }
    bool InFlight() const { return inFlight_; }

    // IChildDlg
    void OnActivate() override {}
    void OnDeactivate() override {}
    int OnStatusQueryReply(const uint8_t*, int) override { return 0; }
    int OnCommandReply(const uint8_t* bytes, int length) override;
    int OnAltCommandReply(const uint8_t*, int) override { return 0; }
    int OnPortStateChanged(int) override { return 0; }
    void OnLinkLost() override { inFlight_ = false; }
    void OnReplyError() override { inFlight_ = false; }

    // IConsoleServices
    int SubmitCommand(const QString& text, int timeoutSeconds) override;
    int SubmitRangeCommand(const QString& text, int timeoutSeconds) override;
    int ShowMessage(const QString& text, int seconds) override;
    int RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3) override;
    void PostUnitChange(int unit) override;
    int TempUnit() const override;
    CurveSurface* Curve() override { return nullptr; }
    void InvalidateCurve() override {}
    IPrompts& Prompts() override { return prompts_; }
    bool IsOpen() const override;
    uint8_t EndAddress() const override { return 0; }
    bool IsFileSending() const override { return false; }

  private:
    StationModel model_;
    ConsoleCore& core_;
    Recorder& recorder_;
    IPrompts& prompts_;
    StationState state_;
    bool inFlight_ = false;
    long samples_ = 0;
};
