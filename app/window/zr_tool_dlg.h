#pragma once

#include <QDialog>
#include <QList>
#include <QPair>

#include <array>
#include <chrono>
#include <functional>
#include <memory>

#include "clock.h"
#include "console_controls.h"
#include "console_services.h"

class CStationContainer;
class CTemperatureCurve;
class ConsoleCore;
class ErrorReport;
class IChildDlg;
class Recorder;
class SerialPortKit;
class SerialTransport;
class UsbLink;
class IHidBackend;
class IHidMonitor;

// What a test or the demo start changes about the console; the defaults are the product's.
struct ConsoleOptions {
    IPrompts* prompts = nullptr;    // nullptr: Qt's dialogs
    const IClock* clock = nullptr;  // nullptr: the system clock
    QString moduleFolder;           // empty: the executable's folder
    QString logFolder;     // empty: the program folder when writable, else the state folder
    QString recordFolder;  // empty: the program folder when writable, else home
    // Ports listed before the system's: (text shown, device path).
    QList<QPair<QString, QString>> extraPorts;
    std::chrono::milliseconds stopBound{1000};
    std::chrono::milliseconds rangeStepPause{100};
    // Ends the process when the worker cannot be stopped; tests replace it.
    std::function<void()> killProcess;
    // USB devices and their arrival and removal; nullptr: hidapi and udev.
    std::shared_ptr<IHidBackend> hidBackend;
    std::shared_ptr<IHidMonitor> hidMonitor;
};

// The console: connection controls, the four station containers, the message line, the live
// curve, the recording and command-file controls. It owns every device-link object.
class CZR_ToolDlg : public QDialog, public IConsoleServices {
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
    UsbLink& usb() { return *usb_; }
    ConsoleCore& core() { return *core_; }
    Recorder& recorder() { return *recorder_; }
    CTemperatureCurve* curve() { return curve_; }
    CStationContainer* container(int index) const;
    IChildDlg* activeStation() const;
    const QString& moduleFolder() const { return moduleFolder_; }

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
    bool OpenSerial();
    bool OpenEthernet();
    void ReportError(const QString& message, int line);
    void OnSaveClicked();
    void OnPathClicked();
    void OnChannelClicked(int channel);
    void OnCmdOpen();
    void OnCmdSend();
    void StopFileRun();

    ConsoleOptions options_;
    SystemClock systemClock_;
    const IClock* clock_;
    std::unique_ptr<IPrompts> ownPrompts_;
    IPrompts* prompts_;
    ConsoleControls controls_;
    QString moduleFolder_;
    std::unique_ptr<ErrorReport> errorReport_;
    std::unique_ptr<SerialPortKit> serialKit_;
    std::unique_ptr<SerialTransport> serialTransport_;
    std::unique_ptr<UsbLink> usb_;  // outlives the worker, which uses its transport
    std::unique_ptr<ConsoleCore> core_;
    CTemperatureCurve* curve_ = nullptr;  // child of the dialog
    bool curveReady_ = false;
    std::unique_ptr<Recorder> recorder_;
    std::array<CStationContainer*, 4> containers_{};  // children of the frame
    CStationContainer* currentContainer_ = nullptr;
    bool closed_ = false;
    // Ethernet endpoint, stored by Open.
    std::array<uint8_t, 4> udpAddress_{};
    uint16_t udpPort_ = 0;
};
