#pragma once

#include <QDialog>
#include <QList>
#include <QPair>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "clock.h"
#include "connection_state.h"
#include "console_controls.h"
#include "console_network.h"
#include "console_services.h"
#include "serial_port_list.h"

class CStationContainer;
class CommandFileController;
class ConnectionCheckButton;
struct DoctorTarget;
class CTemperatureCurve;
class ConsoleCore;
class ErrorReport;
class IChildDlg;
class Recorder;
class TrafficLog;
class TrafficPanel;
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
    // The system's serial ports now; nullptr: QSerialPortInfo's.
    std::function<SerialPortEntries()> systemPorts;
    std::chrono::milliseconds stopBound{1000};
    std::chrono::milliseconds rangeStepPause{100};
    // Exchanges the traffic monitor keeps.
    int trafficCapacity = 10000;
    // Ends the process when the worker cannot be stopped; tests replace it.
    std::function<void()> killProcess;
    // The local port of "ethernet" exchanges; tests choose a free one.
    uint16_t udpLocalPort = kStationUdpPort;
    // Where "ethernet_udp" broadcasts go; unset: the local network's broadcast address.
    std::optional<UdpDestination> broadcastTo;
    // The demo's simulated buses on UDP at 127.0.0.1: one port per model, in selector order.
    QList<uint16_t> demoUdpPorts;
    // USB devices and their arrival and removal; nullptr: hidapi and udev.
    std::shared_ptr<IHidBackend> hidBackend;
    std::shared_ptr<IHidMonitor> hidMonitor;
    // Where serial lock files are looked for to explain a port that will not open; empty: the
    // system's lock folders.
    QStringList serialLockFolders;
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
    UsbLink& usb() { return *usb_; }
    ConsoleCore& core() { return *core_; }
    Recorder& recorder() { return *recorder_; }
    CTemperatureCurve* curve() { return curve_; }
    TrafficPanel* traffic() { return traffic_; }
    TrafficLog& trafficLog() { return *trafficLog_; }
    CStationContainer* container(int index) const;
    IChildDlg* activeStation() const;
    const QString& moduleFolder() const { return moduleFolder_; }

    // Asked before the window closes; false keeps it open (a run under way, say).
    void SetCloseGuard(std::function<bool()> guard) { closeGuard_ = std::move(guard); }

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
    bool OpenSerial();
    // After a failed serial open: names the lock file that stands in the way, if one does.
    void ExplainSerialLock();
    bool OpenEthernet();
    void ReportError(const QString& message, int line);
    void OnSaveClicked();
    void OnPathClicked();
    void OnChannelClicked(int channel);

    ConsoleOptions options_;
    SystemClock systemClock_;
    const IClock* clock_;
    std::unique_ptr<IPrompts> ownPrompts_;
    IPrompts* prompts_;
    ConsoleControls controls_;
    ConnectionState connection_;  // the Open/Close button shows it
    QString moduleFolder_;
    std::unique_ptr<ErrorReport> errorReport_;
    std::unique_ptr<SerialPortKit> serialKit_;
    std::unique_ptr<SerialTransport> serialTransport_;
    std::unique_ptr<UsbLink> usb_;             // outlives the worker, which uses its transport
    std::unique_ptr<ConsoleNetwork> network_;  // before the core, whose worker uses it
    // Before the core: the link worker reports to it until the worker has ended.
    std::unique_ptr<TrafficLog> trafficLog_;
    std::unique_ptr<ConsoleCore> core_;
    CTemperatureCurve* curve_ = nullptr;                // child of the dialog
    TrafficPanel* traffic_ = nullptr;                   // child of the splitter
    ConnectionCheckButton* connectionCheck_ = nullptr;  // child of the body
    bool curveReady_ = false;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<CommandFileController> commandFile_;
    std::array<CStationContainer*, 4> containers_{};  // children of the frame
    CStationContainer* currentContainer_ = nullptr;
    bool closed_ = false;
    std::function<bool()> closeGuard_;
};
