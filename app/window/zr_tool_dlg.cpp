/*
 * Wires the console window: it fills the selectors, connects each control to a handler, and hands
 * the work to the parts held by assembly_. OnInitDialog must run after construction, because the
 * station containers exist only from then on. A choice in a selector goes to ConsoleCore, which
 * holds the transport kind, the addresses and the active station, and the visible fields follow
 * it. An Open/Close press becomes a ConnectionRequest whose outcome ShowConnection spreads over
 * the widgets, the core and the station. A user's close and a stop signal both run the close
 * guards first and then OnClose, with closing_ and closed_ keeping them apart.
 */
#include "zr_tool_dlg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <cstdlib>
#include <optional>
#include <string_view>

#include "app_icon.h"
#include "connection_check.h"
#include "connection_controller.h"
#include "console_assembly.h"
#include "console_core.h"
#include "container_factory.h"
#include "ichild_dlg.h"
#include "ipv4.h"
#include "module_folder.h"
#include "qt_prompts.h"
#include "recorder.h"
#include "serial_port_watch.h"
#include "station_container.h"
#include "temperature_curve.h"

namespace {

// The position in this list is the StationModel value and the index into containers_, so entries
// must keep the enum's order.
const char* const kModels[] = {"DA3480", "RI7640", "DI3420", "RO3310"};
// OnInterfaceChange casts the selected position straight to TransportKind, so the order here must
// match that enum.
const char* const kInterfaces[] = {"RS232", "USB", "ethernet", "ethernet_udp"};

}  // namespace

// The date and time are those at which this source file was compiled; a build that leaves it
// untouched keeps the old caption.
QString CZR_ToolDlg::Caption() {
    return QStringLiteral("ZR_Tool (%1 Release) ")
        .arg(QStringLiteral("%1  %2").arg(QLatin1String(__DATE__), QLatin1String(__TIME__)));
}

// Supplied clock and prompts win over the built-in ones. The initialisers read options_ after the
// move into it, and prompts_ reads ownPrompts_, so the order of these members in the class
// matters.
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
    // Without a screen an empty size is passed on, and the opening size must then come from the
    // minimum size hint.
    const QScreen* shownOn = screen();
    resize(ConsoleOpeningSize(shownOn ? shownOn->availableGeometry().size() : QSize(),
                              minimumSizeHint()));

    moduleFolder_ = options_.moduleFolder.isEmpty() ? GetModuleFolder() : options_.moduleFolder;
    // Built last, from members declared before assembly_, which therefore outlive it. While its
    // constructor runs assembly_ is still null, so neither the hooks nor the service methods that
    // go through assembly_ may be called from there. The container hook yields nullptr until
    // OnInitDialog has filled the array.
    assembly_ = std::make_unique<ConsoleAssembly>(
        *this, *this, controls_, options_, moduleFolder_, *clock_, *prompts_,
        ConsoleAssembly::WindowHooks{[this] { OnOpenClose(); },
                                     [this] { return DoctorTargetSelected(); },
                                     [this](int index) { return container(index); }});
}

// When OnClose never ran, the parts are stopped here without the close steps. The serial port is
// closed in both cases.
CZR_ToolDlg::~CZR_ToolDlg() {
    if (!closed_) {
        assembly_->StopWithoutClose();
    }
    assembly_->CloseSerialPort();
    // Containers and pages reach the console through this object: remove them first.
    for (auto*& container : containers_) {
        // Left to the frame, the containers would be deleted in the base class destructor, after
        // assembly_ is gone. Deleting one here also takes it off its parent's child list, so it is
        // not deleted twice.
        delete container;
        container = nullptr;
    }
}

// The order matters: containers first, then selectors, then signal connections, and the assembly's
// start last. A curve that fails to initialise ends the sequence before Start, with the controls
// already filled and connected.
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
    // Needs all four containers, so it stands after the loop that builds them.
    assembly_->LinkRunRecords(containers_);

    FillSelectors();
    // Matches index 0, which FillSelectors has just selected in the model list. The core learns
    // the active station before OnActivate runs, as in OnModelChange.
    currentContainer_ = containers_[0];
    currentContainer_->show();
    core().SetActiveStation(currentContainer_);
    currentContainer_->OnActivate();
    ConnectControls();

    // The RS232 layout.
    controls_.ip->hide();
    controls_.udpPort->hide();

    if (!assembly_->InitCurve()) {
        return false;
    }
    // Replaces the module folder shown so far with the folder the recorder really uses.
    controls_.folder->setText(recorder().recordFolder());
    return assembly_->Start();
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
    // Setting the index from code does not emit activated, so the core has to be told the kind
    // directly.
    core().SetTransportKind(TransportKind::Rs232);

    RefreshPorts();

    controls_.ip->setText(QStringLiteral("192.168.2.11"));
    controls_.udpPort->setText(QStringLiteral("7500"));
    controls_.hiddenAddr->setText(QStringLiteral("000"));
    controls_.interval->setText(QStringLiteral("200"));
    controls_.repeat->setText(QStringLiteral("10"));

    // The index equals the address, which OnAddrStartChange relies on; address 7 reads "007".
    for (int a = 0; a <= 255; ++a) {
        controls_.addrStart->addItem(QStringLiteral("%1").arg(a, 3, 10, QLatin1Char('0')));
    }
    controls_.addrStart->setCurrentIndex(0);
    // "null" takes index 0 and means no end address. Starting the numbers at 1 keeps index and
    // address equal: index 5 is "005".
    controls_.addrEnd->addItem(QStringLiteral("null"));
    for (int a = 1; a <= 255; ++a) {
        controls_.addrEnd->addItem(QStringLiteral("%1").arg(a, 3, 10, QLatin1Char('0')));
    }
    controls_.addrEnd->setCurrentIndex(0);
}

// Extra ports from the options come ahead of the system's. A supplied systemPorts function
// replaces the real port search.
void CZR_ToolDlg::RefreshPorts() {
    SerialPortEntries entries = options_.extraPorts;
    entries += options_.systemPorts ? options_.systemPorts() : SystemSerialPorts();
    RefillPortList(*controls_.port, entries);
}

void CZR_ToolDlg::ConnectControls() {
    using Combo = QComboBox;
    // The selectors use activated, which only a user's choice emits, so handlers can set an index
    // themselves without being called again.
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
        // Enter only opens: without this test it would close an open connection, since the button
        // does both.
        if (!core().isOpen()) {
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
    // Push buttons in a dialog are auto-default, so Enter in a text field would press one of them.
    // The search is recursive and covers the buttons that exist by now, including those inside the
    // containers.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
}

// An index outside the array, such as the -1 of an empty selection, gives nullptr.
CStationContainer* CZR_ToolDlg::container(int index) const {
    if (index < 0 || index >= static_cast<int>(containers_.size())) {
        return nullptr;
    }
    return containers_[static_cast<size_t>(index)];
}

// Goes through assembly_ because the core() accessor is not const.
IChildDlg* CZR_ToolDlg::activeStation() const {
    return assembly_->core().activeStation();
}

void CZR_ToolDlg::OnModelChange() {
    const int index = controls_.model->currentIndex();
    CStationContainer* next = container(index);
    if (next == nullptr || currentContainer_ == nullptr) {
        return;
    }
    // The old station is deactivated before the core switches, so it still counts as the active
    // one during OnDeactivate. Choosing the same model again also runs through here and
    // reactivates its container.
    currentContainer_->OnDeactivate();
    currentContainer_->hide();
    currentContainer_ = next;
    core().SetActiveStation(next);
    next->OnActivate();
    next->show();
    assembly_->network().ShowDemoEndpoint(index, controls_.ip, controls_.udpPort);
}

void CZR_ToolDlg::OnInterfaceChange() {
    const int index = controls_.interface->currentIndex();
    // Keeps the cast below within the four known kinds.
    if (index < 0 || index > 3) {
        return;
    }
    core().SetTransportKind(static_cast<TransportKind>(index));
    // The two field groups exclude each other: index 0 shows port and addresses, 2 shows IP and
    // UDP port, and 1 hides both.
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
    assembly_->network().ShowDemoEndpoint(controls_.model->currentIndex(), controls_.ip,
                                          controls_.udpPort);
}

// The address selectors are not in this set, so they stay as they are when a link opens.
void CZR_ToolDlg::SetConnectionControlsEnabled(bool enabled) {
    for (QWidget* w :
         {static_cast<QWidget*>(controls_.model), static_cast<QWidget*>(controls_.interface),
          static_cast<QWidget*>(controls_.port), static_cast<QWidget*>(controls_.udpPort),
          static_cast<QWidget*>(controls_.ip), static_cast<QWidget*>(controls_.hiddenAddr)}) {
        w->setEnabled(enabled);
    }
}

// An entry's text may differ from its device path, which is kept as item data. Text that matches
// no entry, or an entry without data, is taken as the path itself, without surrounding spaces.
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
    switch (assembly_->core().transportKind()) {
        case TransportKind::Rs232:
            target.kind = DoctorTarget::Kind::Serial;
            target.serialPath = SelectedPortPath().toStdString();
            break;
        case TransportKind::Usb:
            target.kind = DoctorTarget::Kind::Usb;
            break;
        case TransportKind::Ethernet: {
            // The temporary string behind the view lives until the end of this full expression,
            // long enough for the parse. When the text is no IPv4 address, the target keeps its
            // default kind.
            const std::optional<Ipv4> address =
                ParseIpv4(std::string_view(controls_.ip->text().trimmed().toStdString()));
            if (address) {
                target.kind = DoctorTarget::Kind::Ethernet;
                target.station = *address;
            }
            break;
        }
        case TransportKind::EthernetUdp:
            target.kind = DoctorTarget::Kind::EthernetUdp;
            break;
    }
    return target;
}

void CZR_ToolDlg::OnOpenClose() {
    // Read once, so that the request and the display of its outcome use the same kind.
    const TransportKind kind = core().transportKind();
    ConnectionRequest request;
    request.kind = kind;
    if (kind == TransportKind::Rs232) {
        request.serialPath = SelectedPortPath();
    }
    request.ip = controls_.ip->text();
    request.udpPort = controls_.udpPort->text();
    // One call serves both directions: the connection controller decides whether the press opens
    // or closes.
    ShowConnection(assembly_->connection().OpenClose(request), kind);
}

void CZR_ToolDlg::ShowConnection(const ConnectionOutcome& outcome, TransportKind kind) {
    if (outcome.messageLine) {
        core().SetMessageLine(*outcome.messageLine);
    }
    if (!outcome.notice.isEmpty()) {
        ShowMessage(outcome.notice, ConnectionOutcome::kNoticeSeconds);
    }
    if (outcome.check == ConnectionOutcome::Check::Offer) {
        assembly_->connectionCheck().Offer();
    } else if (outcome.check == ConnectionOutcome::Check::Withdraw) {
        assembly_->connectionCheck().Withdraw();
    }
    if (outcome.changed) {
        const ConnectionState& state = assembly_->connection().state();
        SetCaption(controls_.openClose,
                   state.ShowsClose() ? QStringLiteral("Close") : QStringLiteral("Open"));
        // Broadcasting locks just three controls and leaves the core's open flag alone; the other
        // kinds lock the whole set and update that flag.
        if (kind == TransportKind::EthernetUdp) {
            const bool on = state.broadcasting();
            controls_.model->setEnabled(!on);
            controls_.interface->setEnabled(!on);
            controls_.udpPort->setEnabled(!on);
        } else {
            SetConnectionControlsEnabled(!state.linkOpen());
            core().SetOpen(state.linkOpen());
        }
    }
    if (!outcome.tellStation) {
        return;
    }
    // Must come after SetOpen above, since the station is given the core's open state as 1 or 0.
    if (IChildDlg* station = core().activeStation()) {
        station->OnPortStateChanged(core().isOpen() ? 1 : 0);
    }
}

void CZR_ToolDlg::OnAddrStartChange() {
    const int start = controls_.addrStart->currentIndex();
    if (start < 0) {
        return;
    }
    core().SetStationAddress(static_cast<uint8_t>(start));
    const int end = core().endAddress();
    // An end address of 0 means no range, so any start passes. Otherwise the start must be lower:
    // with end 10, start 9 passes and 10 is refused.
    if (end != 0 && start >= end) {
        prompts_->Message(QStringLiteral("star < end"), QStringLiteral("ZR_Tool"));
        controls_.addrStart->setCurrentIndex(1);
        // The index change above does not call this handler again, so the core gets the
        // replacement address here.
        core().SetStationAddress(1);
    }
}

void CZR_ToolDlg::OnAddrEndChange() {
    const int end = controls_.addrEnd->currentIndex();
    if (end < 0) {
        return;
    }
    core().SetEndAddress(static_cast<uint8_t>(end));
    // Choosing "null" ends the range, and the station is told the port state again though the port
    // itself has not changed.
    if (end == 0) {
        if (IChildDlg* station = core().activeStation()) {
            station->OnPortStateChanged(core().isOpen() ? 1 : 0);
        }
    } else if (end <= core().stationAddress()) {
        prompts_->Message(QStringLiteral("make sure star addr < end addr"),
                          QStringLiteral("ZR_Tool"));
        controls_.addrEnd->setCurrentIndex(0);
        core().SetEndAddress(0);
    }
}

void CZR_ToolDlg::OnSaveClicked() {
    const auto outcome =
        recorder().OnSaveClicked(controls_.save->checkState(), controls_.folder->text());
    if (outcome.untickSave) {
        // Unticking from code emits no clicked signal, so the recorder is not asked a second time.
        // The path controls keep their state.
        controls_.save->setChecked(false);
        return;
    }
    controls_.path->setEnabled(outcome.pathControlsEnabled);
    controls_.folder->setEnabled(outcome.pathControlsEnabled);
}

void CZR_ToolDlg::OnPathClicked() {
    controls_.folder->setText(recorder().OnPathClicked());
}

void CZR_ToolDlg::OnChannelClicked(int channel) {
    recorder().OnChannelClicked(channel, {controls_.ch1->checkState(), controls_.ch2->checkState(),
                                          controls_.ch3->checkState()});
}

bool CZR_ToolDlg::OnClose() {
    if (closed_) {
        return true;
    }
    // Set before Shutdown, so that a call arriving during it returns at once instead of shutting
    // down twice.
    closed_ = true;
    const bool ended = assembly_->Shutdown();
    if (!ended) {
        assembly_->ReportError(QStringLiteral("KillProcess"), __LINE__);
        if (options_.killProcess) {
            options_.killProcess();
        } else {
            // Ends the process without running destructors or exit handlers, which could otherwise
            // meet the worker still running. The status is 0 unless CloseAfterSignal has set it.
            std::_Exit(killStatus_);
        }
    }
    return ended;
}

void CZR_ToolDlg::closeEvent(QCloseEvent* event) {
    if (!closed_) {
        // A second close while the guards wait for a stop to be answered is not a new one.
        if (closing_) {
            event->ignore();
            return;
        }
        closing_ = true;
        const bool mayClose = assembly_->closeGuards().Run(CloseCause::User).mayClose;
        // Cleared before the answer is looked at, so that a refused close can be tried again
        // later.
        closing_ = false;
        if (!mayClose) {
            event->ignore();
            return;
        }
    }
    OnClose();
    event->accept();
    // Ends exec(). The base class's done is called directly because reject() is overridden to do
    // nothing.
    QDialog::done(QDialog::Rejected);
}

// An empty list means the console is already closed, while nullopt asks the caller to try again.
// The guards' mayClose is not consulted, and closed_ stays unset until CloseAfterSignal.
std::optional<QStringList> CZR_ToolDlg::StopForSignal() {
    if (closing_) {
        return std::nullopt;
    }
    if (closed_) {
        return QStringList();
    }
    closing_ = true;
    const QStringList stopped = assembly_->closeGuards().Run(CloseCause::Signal).stopped;
    closing_ = false;
    return stopped;
}

void CZR_ToolDlg::CloseAfterSignal(int signal) {
    // Must precede OnClose, which may end the process with this status; SIGTERM, 15, gives 143.
    killStatus_ = 128 + signal;
    OnClose();
    QDialog::done(QDialog::Rejected);
}

void CZR_ToolDlg::AddCloseGuard(CloseGuard guard) {
    assembly_->closeGuards().Add(std::move(guard));
}

UsbLink& CZR_ToolDlg::usb() {
    return assembly_->usb();
}

ConsoleCore& CZR_ToolDlg::core() {
    return assembly_->core();
}

Recorder& CZR_ToolDlg::recorder() {
    return assembly_->recorder();
}

CTemperatureCurve* CZR_ToolDlg::curve() {
    return assembly_->curve();
}

TrafficPanel* CZR_ToolDlg::traffic() {
    return assembly_->traffic();
}

TrafficLog& CZR_ToolDlg::trafficLog() {
    return assembly_->trafficLog();
}

int CZR_ToolDlg::SubmitCommand(const QString& text, int timeoutSeconds) {
    return core().SubmitCommand(text, timeoutSeconds);
}

int CZR_ToolDlg::SubmitRangeCommand(const QString& text, int timeoutSeconds) {
    return core().SubmitRangeCommand(text, timeoutSeconds);
}

int CZR_ToolDlg::ShowMessage(const QString& text, int seconds) {
    return core().ShowMessage(text, seconds);
}

int CZR_ToolDlg::RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3) {
    return recorder().RecordSample(ch1, ch2, ch3);
}

void CZR_ToolDlg::PostUnitChange(int unit) {
    // The unit is stored before the change is posted, so whoever reacts by reading TempUnit gets
    // the new one.
    recorder().setTempUnit(unit);
    core().PostUnitChanged();
}

int CZR_ToolDlg::TempUnit() const {
    return assembly_->recorder().tempUnit();
}

// Gives nullptr until the curve is ready, so callers must check the result.
CurveSurface* CZR_ToolDlg::Curve() {
    return assembly_->curveReady() ? &assembly_->curve()->surface() : nullptr;
}

void CZR_ToolDlg::InvalidateCurve() {
    assembly_->curve()->Invalidate();
}

bool CZR_ToolDlg::IsOpen() const {
    return assembly_->core().isOpen();
}

// 0 means that no end address is chosen.
uint8_t CZR_ToolDlg::EndAddress() const {
    return assembly_->core().endAddress();
}

bool CZR_ToolDlg::IsFileSending() const {
    return assembly_->core().fileRun().fileSending;
}
