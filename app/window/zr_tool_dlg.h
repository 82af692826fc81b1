#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "clock.h"
#include "close_guards.h"
#include "console_controls.h"
#include "console_options.h"
#include "console_services.h"
#include "signal_close_target.h"
#include "transport.h"

class CStationContainer;
class ConsoleAssembly;
struct ConnectionOutcome;
struct DoctorTarget;
class CTemperatureCurve;
class ConsoleCore;
class IChildDlg;
class Recorder;
class TrafficLog;
class TrafficPanel;
class UsbLink;

// The console window: its controls, the four station containers and the routing of each control
// to the part that handles it. The parts themselves are built and owned by its ConsoleAssembly.
class CZR_ToolDlg : public QDialog, public IConsoleServices, public ISignalCloseTarget {
    Q_OBJECT

  public:
    explicit CZR_ToolDlg(ConsoleOptions options = {}, QWidget* parent = nullptr);
    ~CZR_ToolDlg() override;

    // Builds and starts everything; false when it stopped early.
    bool OnInitDialog();

    void OnModelChange();
    void OnInterfaceChange();
    void OnOpenClose();
    void OnAddrStartChange();
    void OnAddrEndChange();
    // A serial adapter came or went: the port list anew, the user's entry kept.
    void RefreshPorts();
    // The close steps; returns whether the worker ended in time.
    bool OnClose();

    // IConsoleServices
    int SubmitCommand(const QString& text, int timeoutSeconds) override;
    int SubmitRangeCommand(const QString& text, int timeoutSeconds) override;
    int ShowMessage(const QString& text, int seconds) override;
    int RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3) override;
    void PostUnitChange(int unit) override;
    int TempUnit() const override;
    CurveSurface* Curve() override;
    void InvalidateCurve() override;
    IPrompts& Prompts() override { return *prompts_; }
    bool IsOpen() const override;
    uint8_t EndAddress() const override;
    bool IsFileSending() const override;

    ConsoleControls& controls() { return controls_; }
    UsbLink& usb();
    ConsoleCore& core();
    Recorder& recorder();
    CTemperatureCurve* curve();
    TrafficPanel* traffic();
    TrafficLog& trafficLog();
    CStationContainer* container(int index) const;
    IChildDlg* activeStation() const;
    const QString& moduleFolder() const { return moduleFolder_; }

    // Asked before the window closes, after the guards added before it: stops what its owner
    // has running (a profile run, say); on a user's close it may ask and keep the window open.
    void AddCloseGuard(CloseGuard guard);
    // For a stop signal: every guard stops its part without asking. The lines of what was
    // stopped and the state left; nullopt while a close is already under way (its guards are at
    // work or asking), to be tried again after it.
    std::optional<QStringList> StopForSignal() override;
    // Then the close steps; a worker that does not end takes the process with it, with the
    // signal's exit status (128 + signal).
    void CloseAfterSignal(int signal) override;
    bool closed() const { return closed_; }

    // The caption "ZR_Tool (%s Release) " with the build date and time.
    static QString Caption();

  public slots:
    void accept() override {}  // Enter does not close the console
    void reject() override {}  // nor does Esc

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void FillSelectors();
    void ConnectControls();
    void SetConnectionControlsEnabled(bool enabled);
    QString SelectedPortPath() const;
    // The interface selected, for the connection check.
    DoctorTarget DoctorTargetSelected() const;
    // The Open/Close button, the connection fields and the station follow the press's outcome.
    void ShowConnection(const ConnectionOutcome& outcome, TransportKind kind);
    void OnSaveClicked();
    void OnPathClicked();
    void OnChannelClicked(int channel);

    ConsoleOptions options_;
    SystemClock systemClock_;
    const IClock* clock_;
    std::unique_ptr<IPrompts> ownPrompts_;
    IPrompts* prompts_;
    ConsoleControls controls_;
    QString moduleFolder_;
    std::unique_ptr<ConsoleAssembly> assembly_;
    std::array<CStationContainer*, 4> containers_{};  // children of the frame
    CStationContainer* currentContainer_ = nullptr;
    bool closed_ = false;
    bool closing_ = false;  // the close guards are at work
    int killStatus_ = 0;    // the exit status when the worker does not end
};
