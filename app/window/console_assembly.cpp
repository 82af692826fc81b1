/*
 * Builds the console's parts in dependency order, joins them with callbacks and signals, and runs
 * their start and stop. Link errors go through ReportError to the error log, while messages for
 * the user pass through the core to the message line. The callbacks capture this and look up
 * members when called, so one may be set before the part it uses exists; it must not fire until
 * the constructor is done. InitCurve and Start come afterwards, and Shutdown or StopWithoutClose
 * stops the worker and flushes the recorder.
 */
#include "console_assembly.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

#include "command_file_controller.h"
#include "connection_check.h"
#include "console_controls.h"
#include "console_core.h"
#include "console_links.h"
#include "error_report.h"
#include "module_folder.h"
#include "record_folder.h"
#include "recorder.h"
#include "recording_viewer_link.h"
#include "run_records_link.h"
#include "serial_connect.h"
#include "serial_port_kit.h"
#include "serial_transport.h"
#include "settings_close_guard.h"
#include "settings_menu.h"
#include "temperature_curve.h"
#include "traffic_log.h"
#include "traffic_panel.h"
#include "usb_link.h"

namespace {

const QString kSource = QStringLiteral("ZR_ToolDlg");

}  // namespace

ConsoleAssembly::ConsoleAssembly(IConsoleServices& console, QWidget& window,
                                 ConsoleControls& controls, const ConsoleOptions& options,
                                 const QString& moduleFolder, const IClock& clock,
                                 IPrompts& prompts, WindowHooks hooks)
    : console_(console), window_(window), controls_(controls), options_(options), clock_(clock) {
    const QString logFolder =
        options_.logFolder.isEmpty() ? ChooseLogFolder(moduleFolder) : options_.logFolder;
    // Made first, because the callbacks handed to the serial transport and the links write to it
    // through ReportError.
    errorReport_ = std::make_unique<ErrorReport>(logFolder, clock_);

    serialKit_ = std::make_unique<SerialPortKit>();
    serialTransport_ = std::make_unique<SerialTransport>(
        *serialKit_, [this](const QString& message) { ReportError(message, __LINE__); });
    ConnectSerialTransport(*serialKit_, *serialTransport_);
    usb_ = std::make_unique<UsbLink>(options_.hidBackend, options_.hidMonitor);

    network_ = std::make_unique<ConsoleNetwork>(options_.udpLocalPort, options_.broadcastTo,
                                                options_.demoUdpPorts);
    trafficLog_ = std::make_unique<TrafficLog>(options_.trafficCapacity);
    // The core is handed plain pointers, so the three transports are made before it and, being
    // declared earlier, destroyed after it. The fourth slot gets no transport; broadcasts go out
    // through the callback set below.
    core_ = std::make_unique<ConsoleCore>(ConsoleCore::Transports{
        serialTransport_.get(), &usb_->transport(), network_->transport(), nullptr});
    links_ = std::make_unique<ConsoleLinks>(
        *serialKit_, *usb_, *network_, prompts,
        [this](const QString& message) { ReportError(message, __LINE__); },
        options_.serialLockFolders);
    connection_ = std::make_unique<ConnectionController>(*links_);
    core_->SetSendBroadcast(
        [this](const uint8_t* payload, int n) { return network_->Broadcast(payload, n, *core_); });
    core_->SetRangeStepPause(options_.rangeStepPause);
    // openClose is copied, since hooks ends with the constructor. connectionCheck_ is still null
    // here and is read only when the core calls back. Offer is needed after the press because
    // closing a link leaves the check button as it was.
    core_->SetCloseConnection([this, openClose = hooks.openClose] {
        openClose();
        connectionCheck_->Offer();  // a failure closed it
    });
    core_->SetOpenButtonShowsClose([this] { return connection_->state().ShowsClose(); });
    commandFile_ = std::make_unique<CommandFileController>(controls_, *core_, prompts);
    core_->SetStopFileRun([this] { commandFile_->Stop(); });
    core_->SetExchangeObserver(trafficLog_.get());
    // With nothing selected currentIndex() is -1, which max turns into 0, so the cast never sees a
    // negative number.
    traffic_ = AttachTrafficPanel(
        controls_, *trafficLog_,
        [this] { return static_cast<StationModel>(std::max(controls_.model->currentIndex(), 0)); },
        prompts);
    auto* settings = new CSettingsMenu(&window_, controls_, *core_, prompts, clock_,
                                       std::move(hooks.container));  // owned by the window
    closeGuards_.Add(SettingsCloseGuard(*settings->dialog(), prompts, [this](const QString& text) {
        ReportError(text, __LINE__);
    }));
    AttachRecordingViewer(controls_, prompts, &window_);
    connectionCheck_ = new ConnectionCheckButton(controls_.connectionRow, controls_.body,
                                                 std::move(hooks.selectedTarget),
                                                 options_.udpLocalPort, options_.serialLockFolders);

    curve_ = new CTemperatureCurve(controls_.curveSlot);
    controls_.curveLayout->addWidget(curve_);

    const QString recordFolder =
        options_.recordFolder.isEmpty() ? DefaultRecordFolder(moduleFolder) : options_.recordFolder;
    // Takes the address of the curve's surface, so the curve has to exist by now.
    recorder_ = std::make_unique<Recorder>(recordFolder, clock_, prompts, *errorReport_,
                                           &curve_->surface(), [this] { curve_->Invalidate(); });
    recorder_->SetProblemLine([this](const QString& text) { core_->ShowMessage(text, 0); });
    QObject::connect(core_.get(), &ConsoleCore::messageLineChanged, controls_.message,
                     &QPlainTextEdit::setPlainText);
    // Until InitCurve has succeeded, a unit change is not passed on to the recorder. With window_
    // as the context object, Qt drops this connection when the window is destroyed.
    QObject::connect(core_.get(), &ConsoleCore::unitChanged, &window_, [this] {
        if (curveReady_) {
            recorder_->OnCurveUnit();
        }
    });
}

// Defaulted here, where the types the header only declares are complete, as unique_ptr needs for
// deleting them. Members go in reverse order of declaration, so the recorder goes before the core,
// and the core before the traffic log, the network and the USB link.
ConsoleAssembly::~ConsoleAssembly() = default;

// The leading :: picks the free function; without it the name would find this method.
void ConsoleAssembly::LinkRunRecords(std::span<CStationContainer* const> containers) {
    ::LinkRunRecords(
        containers, RunRecordsParts{console_, *core_, controls_, *recorder_, closeGuards_, clock_});
}

// A refused scale returns before the grid is drawn and leaves curveReady_ false, so unit changes
// stay blocked.
bool ConsoleAssembly::InitCurve() {
    curve_->InitCurve();
    CurveSurface& surface = curve_->surface();
    if (surface.SetScale(0, 100) != 0) {
        return false;
    }
    // Clears the three lowest bits and keeps the others: 0xF becomes 0x8.
    surface.channelMask &= ~0x7u;
    surface.DrawGrid();
    curve_->Invalidate();
    curveReady_ = true;
    return true;
}

bool ConsoleAssembly::Start() {
    usb_->WatchDevices([this] { return core_->transportKind() == TransportKind::Usb; },
                       [this](const QString& text) { core_->ShowMessage(text, 0); },
                       [this](const QString& text) { ReportError(text, __LINE__); });

    if (!core_->Start()) {
        ReportError(QStringLiteral("create work thread fail!"), __LINE__);
        return false;
    }
    return true;
}

// The links are shut before the worker is stopped. Its result is kept rather than returned at
// once, so that the samples are flushed even when the worker did not end within stopBound.
bool ConsoleAssembly::Shutdown() {
    usb_->ShutDown();
    serialKit_->Close(500);
    network_->Shutdown();
    const bool ended = core_->Stop(options_.stopBound);
    recorder_->FlushOnClose();
    return ended;
}

// The short form of Shutdown: of the links only the network is shut here, and whether the worker
// ended in time is not passed on.
void ConsoleAssembly::StopWithoutClose() {
    network_->Shutdown();
    core_->Stop(options_.stopBound);
    // Destroyed without the close steps: the buffered samples still belong in the file.
    recorder_->FlushOnClose();
}

void ConsoleAssembly::CloseSerialPort() {
    serialKit_->Close(500);
}

// Entries carry the same source name, so the line tells them apart. For a callback, __LINE__ is
// the place of the lambda in this code, not of the part that failed.
void ConsoleAssembly::ReportError(const QString& message, int line) {
    errorReport_->Write(message, kSource, line);
}
