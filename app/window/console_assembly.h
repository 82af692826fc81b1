#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <span>

#include "close_guards.h"
#include "connection_controller.h"
#include "console_options.h"
#include "doctor_facts.h"

class CommandFileController;
class ConnectionCheckButton;
class ConsoleCore;
class ConsoleLinks;
class CStationContainer;
class CTemperatureCurve;
class ErrorReport;
class IConsoleServices;
class Recorder;
class SerialPortKit;
class SerialTransport;
class TrafficLog;
class TrafficPanel;
class UsbLink;
class QWidget;
struct ConsoleControls;

// The console's working parts, built and wired once: the transports and ConsoleCore, the traffic
// log and panel, the settings menu, "Recordings...", "Check connection", the live curve and the
// recorder, the command-file group, the connection controller, and each 7640's run records with
// the close guards they bring. The window keeps its controls and routes them to these parts.
class ConsoleAssembly {
  public:
    // What the parts ask of the window, filled by it: the parts are handed these and never the
    // window itself.
    struct WindowHooks {
        std::function<void()> openClose;               // the Open/Close press
        std::function<DoctorTarget()> selectedTarget;  // the interface the check judges
        // The station container of a model index; nullptr past the last or before they are made.
        std::function<CStationContainer*(int)> container;
    };

    // console and window are the same object: the console as the containers and the run records
    // address it, the window as the parent of what the parts add to it.
    ConsoleAssembly(IConsoleServices& console, QWidget& window, ConsoleControls& controls,
                    const ConsoleOptions& options, const QString& moduleFolder, const IClock& clock,
                    IPrompts& prompts, WindowHooks hooks);
    ~ConsoleAssembly();
    ConsoleAssembly(const ConsoleAssembly&) = delete;
    ConsoleAssembly& operator=(const ConsoleAssembly&) = delete;

    // Once the station containers are there: each 7640 keeps a record of its profile runs.
    void LinkRunRecords(std::span<CStationContainer* const> containers);
    // The curve's first grid; false when its scale was refused.
    bool InitCurve();
    // Follows USB stations and starts the link worker; false (and logged) when it did not start.
    bool Start();
    // The close steps: links shut, the worker stopped, buffered samples written. Whether the
    // worker ended in time.
    bool Shutdown();
    // The window goes without its close steps: the worker stopped, the samples written.
    void StopWithoutClose();
    void CloseSerialPort();

    void ReportError(const QString& message, int line);

    // Asked before the window closes: the settings run's guard first (it hands the link back),
    // then each 7640's profile run.
    CloseGuards& closeGuards() { return closeGuards_; }

    ConsoleCore& core() { return *core_; }
    const ConsoleCore& core() const { return *core_; }
    UsbLink& usb() { return *usb_; }
    Recorder& recorder() { return *recorder_; }
    const Recorder& recorder() const { return *recorder_; }
    TrafficLog& trafficLog() { return *trafficLog_; }
    TrafficPanel* traffic() { return traffic_; }
    CTemperatureCurve* curve() { return curve_; }
    bool curveReady() const { return curveReady_; }
    ConnectionCheckButton& connectionCheck() { return *connectionCheck_; }
    ConnectionController& connection() { return *connection_; }
    ConsoleNetwork& network() { return *network_; }

  private:
    IConsoleServices& console_;
    QWidget& window_;
    ConsoleControls& controls_;
    const ConsoleOptions& options_;
    const IClock& clock_;
    std::unique_ptr<ErrorReport> errorReport_;
    std::unique_ptr<SerialPortKit> serialKit_;
    std::unique_ptr<SerialTransport> serialTransport_;
    std::unique_ptr<UsbLink> usb_;             // outlives the worker, which uses its transport
    std::unique_ptr<ConsoleNetwork> network_;  // before the core, whose worker uses it
    // Before the core: the link worker reports to it until the worker has ended.
    std::unique_ptr<TrafficLog> trafficLog_;
    std::unique_ptr<ConsoleCore> core_;
    std::unique_ptr<ConsoleLinks> links_;
    std::unique_ptr<ConnectionController> connection_;  // the Open/Close button shows its state
    CTemperatureCurve* curve_ = nullptr;                // child of the window
    TrafficPanel* traffic_ = nullptr;                   // child of the splitter
    ConnectionCheckButton* connectionCheck_ = nullptr;  // child of the body
    bool curveReady_ = false;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<CommandFileController> commandFile_;
    CloseGuards closeGuards_;
};
