#include "zr_tool_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app_icon.h"
#include "command_file_controller.h"
#include "connection_check.h"
#include "console_core.h"
#include "container_factory.h"
#include "error_report.h"
#include "ichild_dlg.h"
#include "ipv4.h"
#include "module_folder.h"
#include "qt_prompts.h"
#include "record_folder.h"
#include "recorder.h"
#include "recording_viewer_link.h"
#include "run_records_link.h"
#include "serial_connect.h"
#include "serial_lock.h"
#include "serial_open.h"
#include "serial_port_kit.h"
#include "serial_port_watch.h"
#include "serial_transport.h"
#include "settings_menu.h"
#include "station_container.h"
#include "temperature_curve.h"
#include "traffic_log.h"
#include "traffic_panel.h"
#include "usb_link.h"

namespace {

const QString kSource = QStringLiteral("ZR_ToolDlg");

const char* const kModels[] = {"DA3480", "RI7640", "DI3420", "RO3310"};
const char* const kInterfaces[] = {"RS232", "USB", "ethernet", "ethernet_udp"};

// Parses a dotted IPv4 address; false for anything else.
// Through the link's one IPv4 parser, so that "192.168.+2.11" or "0192.168.2.11" is refused
// here as everywhere else.
bool ParseIpv4(const QString& text, std::array<uint8_t, 4>& out) {
    const std::optional<Ipv4> parsed = ::ParseIpv4(std::string_view(text.trimmed().toStdString()));
    if (!parsed) {
        return false;
    }
    out = *parsed;
    return true;
}

}  // namespace

QString CZR_ToolDlg::Caption() {
    return QStringLiteral("ZR_Tool (%1 Release) ")
        .arg(QStringLiteral("%1  %2").arg(QLatin1String(__DATE__), QLatin1String(__TIME__)));
}

CZR_ToolDlg::CZR_ToolDlg(ConsoleOptions options, QWidget* parent)
    : QDialog(parent),
      options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &systemClock_),
      ownPrompts_(options_.prompts ? nullptr : std::make_unique<QtPrompts>(this)),
      prompts_(options_.prompts ? options_.prompts : ownPrompts_.get()),
      controls_(this) {
    setObjectName(QStringLiteral("ZR_ToolDlg"));
    setWindowTitle(QStringLiteral("ZR_Tool"));
    setWindowIcon(AppIcon());
    setSizeGripEnabled(true);
    const QScreen* shownOn = screen();
    resize(ConsoleOpeningSize(shownOn ? shownOn->availableGeometry().size() : QSize(),
                              minimumSizeHint()));

    moduleFolder_ = options_.moduleFolder.isEmpty() ? GetModuleFolder() : options_.moduleFolder;
    const QString logFolder =
        options_.logFolder.isEmpty() ? ChooseLogFolder(moduleFolder_) : options_.logFolder;
    errorReport_ = std::make_unique<ErrorReport>(logFolder, *clock_);

    serialKit_ = std::make_unique<SerialPortKit>();
    serialTransport_ = std::make_unique<SerialTransport>(
        *serialKit_, [this](const QString& message) { ReportError(message, __LINE__); });
    ConnectSerialTransport(*serialKit_, *serialTransport_);
    usb_ = std::make_unique<UsbLink>(options_.hidBackend, options_.hidMonitor);

    network_ = std::make_unique<ConsoleNetwork>(options_.udpLocalPort, options_.broadcastTo,
                                                options_.demoUdpPorts);
    trafficLog_ = std::make_unique<TrafficLog>(options_.trafficCapacity);
    core_ = std::make_unique<ConsoleCore>(ConsoleCore::Transports{
        serialTransport_.get(), &usb_->transport(), network_->transport(), nullptr});
    core_->SetSendBroadcast(
        [this](const uint8_t* payload, int n) { return network_->Broadcast(payload, n, *core_); });
    core_->SetRangeStepPause(options_.rangeStepPause);
    core_->SetCloseConnection([this] {
        OnOpenClose();
        connectionCheck_->Offer();  // a failure closed it
    });
    core_->SetOpenButtonShowsClose([this] { return connection_.ShowsClose(); });
    commandFile_ = std::make_unique<CommandFileController>(controls_, *core_, *prompts_);
    core_->SetStopFileRun([this] { commandFile_->Stop(); });
    core_->SetExchangeObserver(trafficLog_.get());
    traffic_ = AttachTrafficPanel(
        controls_, *trafficLog_,
        [this] { return static_cast<StationModel>(std::max(controls_.model->currentIndex(), 0)); },
        *prompts_);
    new CSettingsMenu(this, controls_, *core_, *prompts_, *clock_);  // owned by this window
    AttachRecordingViewer(controls_, *prompts_, this);
    connectionCheck_ = new ConnectionCheckButton(
        controls_.connectionRow, controls_.body, [this] { return DoctorTargetSelected(); },
        options_.udpLocalPort, options_.serialLockFolders);

    curve_ = new CTemperatureCurve(controls_.curveSlot);
    controls_.curveLayout->addWidget(curve_);

    const QString recordFolder = options_.recordFolder.isEmpty()
                                     ? DefaultRecordFolder(moduleFolder_)
                                     : options_.recordFolder;
    recorder_ = std::make_unique<Recorder>(recordFolder, *clock_, *prompts_, *errorReport_,
                                           &curve_->surface(), [this] { InvalidateCurve(); });
    recorder_->SetProblemLine([this](const QString& text) { ShowMessage(text, 0); });
    connect(core_.get(), &ConsoleCore::messageLineChanged, controls_.message,
            &QPlainTextEdit::setPlainText);
    connect(core_.get(), &ConsoleCore::unitChanged, this, [this] {
        if (curveReady_) {
            recorder_->OnCurveUnit();
        }
    });
}

CZR_ToolDlg::~CZR_ToolDlg() {
    if (!closed_) {
        network_->Shutdown();
        core_->Stop(options_.stopBound);
        // Destroyed without the close steps: the buffered samples still belong in the file.
        recorder_->FlushOnClose();
    }
    serialKit_->Close(500);
    // Containers and pages reach the console through this object: remove them first.
    for (auto*& container : containers_) {
        delete container;
        container = nullptr;
    }
}

bool CZR_ToolDlg::OnInitDialog() {
    setWindowTitle(Caption());
    controls_.folder->setText(moduleFolder_);

    // In the model selector's order: 3480, 7640, 3420, 3310. The frame owns them.
    for (int index = 0; index < kStationModelCount; ++index) {
        containers_[static_cast<size_t>(index)] =
            MakeStationContainer(static_cast<StationModel>(index), *this, controls_.frame)
                .release();
    }
    for (auto* container : containers_) {
        controls_.frameLayout->addWidget(container);
        container->hide();
    }
    LinkRunRecords(*this, *clock_);

    FillSelectors();
    currentContainer_ = containers_[0];
    currentContainer_->show();
    core_->SetActiveStation(currentContainer_);
    currentContainer_->OnActivate();
    ConnectControls();

    // The RS232 layout.
    controls_.ip->hide();
    controls_.udpPort->hide();

    curve_->InitCurve();
    CurveSurface& surface = curve_->surface();
    if (surface.SetScale(0, 100) != 0) {
        return false;
    }
    surface.channelMask &= ~0x7u;
    surface.DrawGrid();
    curve_->Invalidate();
    curveReady_ = true;
    controls_.folder->setText(recorder_->recordFolder());

    usb_->WatchDevices([this] { return core_->transportKind() == TransportKind::Usb; },
                       [this](const QString& text) { ShowMessage(text, 0); },
                       [this](const QString& text) { ReportError(text, __LINE__); });

    if (!core_->Start()) {
        ReportError(QStringLiteral("create work thread fail!"), __LINE__);
        return false;
    }
    return true;
}

void CZR_ToolDlg::FillSelectors() {
    for (const char* model : kModels) {
        controls_.model->addItem(QLatin1String(model));
    }
    controls_.model->setCurrentIndex(0);
    for (const char* name : kInterfaces) {
        controls_.interface->addItem(QLatin1String(name));
    }
    controls_.interface->setCurrentIndex(0);
    core_->SetTransportKind(TransportKind::Rs232);

    RefreshPorts();

    controls_.ip->setText(QStringLiteral("192.168.2.11"));
    controls_.udpPort->setText(QStringLiteral("7500"));
    controls_.hiddenAddr->setText(QStringLiteral("000"));
    controls_.interval->setText(QStringLiteral("200"));
    controls_.repeat->setText(QStringLiteral("10"));

    for (int a = 0; a <= 255; ++a) {
        controls_.addrStart->addItem(QStringLiteral("%1").arg(a, 3, 10, QLatin1Char('0')));
    }
    controls_.addrStart->setCurrentIndex(0);
    controls_.addrEnd->addItem(QStringLiteral("null"));
    for (int a = 1; a <= 255; ++a) {
        controls_.addrEnd->addItem(QStringLiteral("%1").arg(a, 3, 10, QLatin1Char('0')));
    }
    controls_.addrEnd->setCurrentIndex(0);
}

void CZR_ToolDlg::RefreshPorts() {
    SerialPortEntries entries = options_.extraPorts;
    entries += options_.systemPorts ? options_.systemPorts() : SystemSerialPorts();
    RefillPortList(*controls_.port, entries);
}

void CZR_ToolDlg::ConnectControls() {
    using Combo = QComboBox;
    connect(controls_.model, QOverload<int>::of(&Combo::activated), this,
            [this] { OnModelChange(); });
    connect(controls_.interface, QOverload<int>::of(&Combo::activated), this,
            [this] { OnInterfaceChange(); });
    connect(controls_.openClose, &QPushButton::clicked, this, [this] { OnOpenClose(); });
    connect(controls_.addrStart, QOverload<int>::of(&Combo::activated), this,
            [this] { OnAddrStartChange(); });
    connect(controls_.addrEnd, QOverload<int>::of(&Combo::activated), this,
            [this] { OnAddrEndChange(); });
    connect(controls_.save, &QCheckBox::clicked, this, [this] { OnSaveClicked(); });
    connect(controls_.path, &QPushButton::clicked, this, [this] { OnPathClicked(); });
    connect(controls_.ch1, &QCheckBox::clicked, this, [this] { OnChannelClicked(1); });
    connect(controls_.ch2, &QCheckBox::clicked, this, [this] { OnChannelClicked(2); });
    connect(controls_.ch3, &QCheckBox::clicked, this, [this] { OnChannelClicked(3); });
    // Enter in the port field opens, as does Ctrl+O (which closes too). A shortcut of the button
    // itself would be lost with each caption change.
    controls_.port->setInsertPolicy(QComboBox::NoInsert);
    connect(controls_.port->lineEdit(), &QLineEdit::returnPressed, controls_.openClose, [this] {
        if (!core_->isOpen()) {
            controls_.openClose->click();
        }
    });
    auto* openShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(openShortcut, &QShortcut::activated, controls_.openClose, &QPushButton::click);
    controls_.openClose->setToolTip(
        QStringLiteral("Open or close the connection (%1)")
            .arg(openShortcut->key().toString(QKeySequence::NativeText)));
    connect(new SerialPortWatch(this), &SerialPortWatch::portsChanged, this,
            [this] { RefreshPorts(); });
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

CStationContainer* CZR_ToolDlg::container(int index) const {
    if (index < 0 || index >= static_cast<int>(containers_.size())) {
        return nullptr;
    }
    return containers_[static_cast<size_t>(index)];
}

IChildDlg* CZR_ToolDlg::activeStation() const {
    return core_->activeStation();
}

void CZR_ToolDlg::OnModelChange() {
    const int index = controls_.model->currentIndex();
    CStationContainer* next = container(index);
    if (next == nullptr || currentContainer_ == nullptr) {
        return;
    }
    currentContainer_->OnDeactivate();
    currentContainer_->hide();
    currentContainer_ = next;
    core_->SetActiveStation(next);
    next->OnActivate();
    next->show();
    network_->ShowDemoEndpoint(index, controls_.ip, controls_.udpPort);
}

void CZR_ToolDlg::OnInterfaceChange() {
    const int index = controls_.interface->currentIndex();
    if (index < 0 || index > 3) {
        return;
    }
    core_->SetTransportKind(static_cast<TransportKind>(index));
    const bool serial = index == 0;
    const bool ethernet = index == 2;
    for (QWidget* w :
         {static_cast<QWidget*>(controls_.port), static_cast<QWidget*>(controls_.addrStart),
          static_cast<QWidget*>(controls_.addrEnd), static_cast<QWidget*>(controls_.addrStartLabel),
          static_cast<QWidget*>(controls_.addrEndLabel)}) {
        w->setVisible(serial);
    }
    controls_.ip->setVisible(ethernet);
    controls_.udpPort->setVisible(ethernet);
    network_->ShowDemoEndpoint(controls_.model->currentIndex(), controls_.ip, controls_.udpPort);
}

void CZR_ToolDlg::SetConnectionControlsEnabled(bool enabled) {
    for (QWidget* w :
         {static_cast<QWidget*>(controls_.model), static_cast<QWidget*>(controls_.interface),
          static_cast<QWidget*>(controls_.port), static_cast<QWidget*>(controls_.udpPort),
          static_cast<QWidget*>(controls_.ip), static_cast<QWidget*>(controls_.hiddenAddr)}) {
        w->setEnabled(enabled);
    }
}

QString CZR_ToolDlg::SelectedPortPath() const {
    const QString typed = controls_.port->currentText().trimmed();
    const int index = controls_.port->findText(typed);
    if (index >= 0 && controls_.port->itemData(index).isValid()) {
        return controls_.port->itemData(index).toString();
    }
    return typed;
}

DoctorTarget CZR_ToolDlg::DoctorTargetSelected() const {
    DoctorTarget target;
    switch (core_->transportKind()) {
        case TransportKind::Rs232:
            target.kind = DoctorTarget::Kind::Serial;
            target.serialPath = SelectedPortPath().toStdString();
            break;
        case TransportKind::Usb:
            target.kind = DoctorTarget::Kind::Usb;
            break;
        case TransportKind::Ethernet: {
            std::array<uint8_t, 4> address{};
            if (ParseIpv4(controls_.ip->text(), address)) {
                target.kind = DoctorTarget::Kind::Ethernet;
                target.station = address;
            }
            break;
        }
        case TransportKind::EthernetUdp:
            target.kind = DoctorTarget::Kind::EthernetUdp;
            break;
    }
    return target;
}

bool CZR_ToolDlg::OpenSerial() {
    const QString path = SelectedPortPath();
    return OpenSerialLink(
        *serialKit_, path, [this](const QString& message) { ReportError(message, __LINE__); },
        [this](const QString& text) { prompts_->Message(text, QStringLiteral("ZR_Tool")); });
}

void CZR_ToolDlg::ExplainSerialLock() {
    // A failed open shows nothing, unless a lock file stands in the way: then which one, and
    // whether its program still runs.
    const QString path = SelectedPortPath();
    const QStringList folders = options_.serialLockFolders.isEmpty() ? DefaultSerialLockFolders()
                                                                     : options_.serialLockFolders;
    if (FindSerialLock(path, folders)) {
        core_->SetMessageLine(SerialOpenFailureText(path, serialKit_->LastErrorCode(), folders));
    }
}

bool CZR_ToolDlg::OpenEthernet() {
    std::array<uint8_t, 4> address{};
    if (!ParseIpv4(controls_.ip->text(), address)) {
        ShowMessage(QStringLiteral("invalid IP address"), 3);
        return false;
    }
    bool ok = false;
    const int port = controls_.udpPort->text().trimmed().toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        ShowMessage(QStringLiteral("invalid UDP port [0-65535]"), 3);
        return false;
    }
    network_->transport()->SetEndpoint(address, static_cast<uint16_t>(port));
    return true;
}

void CZR_ToolDlg::OnOpenClose() {
    const TransportKind kind = core_->transportKind();
    if (core_->isOpen()) {
        if (kind == TransportKind::Rs232) {
            CloseSerialLink(*serialKit_);
        } else if (kind == TransportKind::Usb) {
            usb_->Close();
        }
        SetConnectionControlsEnabled(true);
        connection_.SetLinkOpen(false);
        SetCaption(controls_.openClose, QStringLiteral("Open"));
        core_->SetOpen(false);
    } else {
        bool opened = false;
        switch (kind) {
            case TransportKind::Rs232: {
                if (SelectedPortPath().isEmpty()) {
                    break;  // refused without touching the port
                }
                if (!OpenSerial()) {
                    ExplainSerialLock();
                    connectionCheck_->Offer();
                    return;  // nothing shown, the connection stays closed
                }
                opened = true;
                break;
            }
            case TransportKind::Usb:
                opened = usb_->Open();
                if (!opened) {
                    connectionCheck_->Offer();
                }
                break;
            case TransportKind::Ethernet:
                opened = OpenEthernet();
                if (!opened) {
                    connectionCheck_->Offer();
                }
                break;
            case TransportKind::EthernetUdp:
                break;
        }
        if (opened) {
            connectionCheck_->Withdraw();
            connection_.SetLinkOpen(true);
            SetCaption(controls_.openClose, QStringLiteral("Close"));
            SetConnectionControlsEnabled(false);
            core_->SetMessageLine(QString());
            core_->SetOpen(true);
        }
    }
    if (kind == TransportKind::EthernetUdp) {
        connection_.ToggleBroadcasting();
        const bool on = connection_.broadcasting();
        SetCaption(controls_.openClose, on ? QStringLiteral("Close") : QStringLiteral("Open"));
        controls_.model->setEnabled(!on);
        controls_.interface->setEnabled(!on);
        controls_.udpPort->setEnabled(!on);
    }
    if (IChildDlg* station = core_->activeStation()) {
        station->OnPortStateChanged(core_->isOpen() ? 1 : 0);
    }
}

void CZR_ToolDlg::OnAddrStartChange() {
    const int start = controls_.addrStart->currentIndex();
    if (start < 0) {
        return;
    }
    core_->SetStationAddress(static_cast<uint8_t>(start));
    const int end = core_->endAddress();
    if (end != 0 && start >= end) {
        prompts_->Message(QStringLiteral("star < end"), QStringLiteral("ZR_Tool"));
        controls_.addrStart->setCurrentIndex(1);
        core_->SetStationAddress(1);
    }
}

void CZR_ToolDlg::OnAddrEndChange() {
    const int end = controls_.addrEnd->currentIndex();
    if (end < 0) {
        return;
    }
    core_->SetEndAddress(static_cast<uint8_t>(end));
    if (end == 0) {
        if (IChildDlg* station = core_->activeStation()) {
            station->OnPortStateChanged(core_->isOpen() ? 1 : 0);
        }
    } else if (end <= core_->stationAddress()) {
        prompts_->Message(QStringLiteral("make sure star addr < end addr"),
                          QStringLiteral("ZR_Tool"));
        controls_.addrEnd->setCurrentIndex(0);
        core_->SetEndAddress(0);
    }
}

void CZR_ToolDlg::OnSaveClicked() {
    const auto outcome =
        recorder_->OnSaveClicked(controls_.save->checkState(), controls_.folder->text());
    if (outcome.untickSave) {
        controls_.save->setChecked(false);
        return;
    }
    controls_.path->setEnabled(outcome.pathControlsEnabled);
    controls_.folder->setEnabled(outcome.pathControlsEnabled);
}

void CZR_ToolDlg::OnPathClicked() {
    controls_.folder->setText(recorder_->OnPathClicked());
}

void CZR_ToolDlg::OnChannelClicked(int channel) {
    recorder_->OnChannelClicked(channel, {controls_.ch1->checkState(), controls_.ch2->checkState(),
                                          controls_.ch3->checkState()});
}

bool CZR_ToolDlg::OnClose() {
    if (closed_) {
        return true;
    }
    closed_ = true;
    usb_->ShutDown();
    serialKit_->Close(500);
    network_->Shutdown();
    const bool ended = core_->Stop(options_.stopBound);
    recorder_->FlushOnClose();
    if (!ended) {
        ReportError(QStringLiteral("KillProcess"), __LINE__);
        if (options_.killProcess) {
            options_.killProcess();
        } else {
            std::_Exit(0);
        }
    }
    return ended;
}

void CZR_ToolDlg::closeEvent(QCloseEvent* event) {
    if (closeGuard_ && !closed_ && !closeGuard_()) {
        event->ignore();
        return;
    }
    OnClose();
    event->accept();
    QDialog::done(QDialog::Rejected);
}

void CZR_ToolDlg::ReportError(const QString& message, int line) {
    errorReport_->Write(message, kSource, line);
}

int CZR_ToolDlg::SubmitCommand(const QString& text, int timeoutSeconds) {
    return core_->SubmitCommand(text, timeoutSeconds);
}

int CZR_ToolDlg::SubmitRangeCommand(const QString& text, int timeoutSeconds) {
    return core_->SubmitRangeCommand(text, timeoutSeconds);
}

int CZR_ToolDlg::ShowMessage(const QString& text, int seconds) {
    return core_->ShowMessage(text, seconds);
}

int CZR_ToolDlg::RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3) {
    return recorder_->RecordSample(ch1, ch2, ch3);
}

void CZR_ToolDlg::PostUnitChange(int unit) {
    recorder_->setTempUnit(unit);
    core_->PostUnitChanged();
}

int CZR_ToolDlg::TempUnit() const {
    return recorder_->tempUnit();
}

CurveSurface* CZR_ToolDlg::Curve() {
    return curveReady_ ? &curve_->surface() : nullptr;
}

void CZR_ToolDlg::InvalidateCurve() {
    curve_->Invalidate();
}

bool CZR_ToolDlg::IsOpen() const {
    return core_->isOpen();
}

uint8_t CZR_ToolDlg::EndAddress() const {
    return core_->endAddress();
}

bool CZR_ToolDlg::IsFileSending() const {
    return core_->fileRun().fileSending;
}
