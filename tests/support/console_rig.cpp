/*
 * Builds a console and a simulated bus in one process and drives the console through its own
 * controls and handlers. The constructor starts the serial and UDP servers first, because their
 * path and port go into the console's options. Tests then open a connection, run the event loop
 * with the waiting helpers and read back from the log file what reached the stations. The console
 * has to go before the servers it talks to.
 */
#include "console_rig.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include <fstream>
#include <regex>
#include <stdexcept>

#include "free_udp_port.h"
#include "pty_server.h"
#include "request_log.h"
#include "sim_bus.h"
#include "sim_hid_station.h"
#include "station_container.h"
#include "udp_server.h"
#include "udp_socket.h"

namespace {

// The result is the position in the model combo box and the container index, which is why Open and
// PressToolbar share it. An unknown number throws while the rig is being constructed.
int ModelIndexOf(int number) {
    switch (number) {
        case 3480:
            return 0;
        case 7640:
            return 1;
        case 3420:
            return 2;
        case 3310:
            return 3;
        default:
            throw std::invalid_argument("unknown station model");
    }
}

}  // namespace

ConsoleRig::ConsoleRig(int modelNumber, std::vector<int> addresses,
                       std::shared_ptr<IHidBackend> usbBackend)
    : bus_(std::make_unique<SimBus>()), modelIndex_(ModelIndexOf(modelNumber)) {
    for (int address : addresses) {
        bus_->AddStation(modelNumber, address);
    }
    logPath_ = (dir_.path() + QStringLiteral("/requests.jsonl")).toStdString();
    std::string error;
    // The log is attached before either server starts, so the first request is already recorded.
    bus_->SetRequestLog(RequestLog::Open(logPath_, &error));
    server_ = std::make_unique<PtyServer>(*bus_);
    if (!server_->Start(&error)) {
        throw std::runtime_error("no pseudo-terminal: " + error);
    }
    udpServer_ = std::make_unique<UdpServer>(*bus_);
    // Port 0 lets the system choose; Port() supplies the actual number to the broadcast target and
    // to OpenEthernet.
    if (!udpServer_->Start("127.0.0.1", 0, &error)) {
        throw std::runtime_error("no UDP port: " + error);
    }

    ConsoleOptions options;
    options.prompts = &prompts_;
    options.moduleFolder = dir_.path();
    options.logFolder = dir_.path();
    options.recordFolder = dir_.path();
    // Locks live in the rig's temporary folder, apart from those of real serial ports on the
    // machine.
    options.serialLockFolders = {dir_.filePath(QStringLiteral("lock"))};
    options.extraPorts = {
        {QStringLiteral("simulated"), QString::fromStdString(server_->SlavePath())}};
    options.rangeStepPause = std::chrono::milliseconds(5);
    // An empty callback: calling it returns without ending the test process.
    options.killProcess = [] {};
    // FreeUdpPort closes its probe socket, so the port is only picked here, not held; the console
    // or HoldLocalUdpPort binds it later.
    localUdpPort_ = FreeUdpPort();
    options.udpLocalPort = localUdpPort_;
    options.broadcastTo = UdpDestination{{127, 0, 0, 1}, udpServer_->Port()};
    usbStation_ = std::make_shared<SimHidStation>(*bus_);
    // Only the backend can be replaced; the monitor stays on the simulated station, so plug events
    // still come from there.
    options.hidBackend = usbBackend ? std::move(usbBackend) : usbStation_;
    options.hidMonitor = usbStation_;
    console_ = std::make_unique<CZR_ToolDlg>(options);
    console_->OnInitDialog();
}

ConsoleRig::~ConsoleRig() {
    // Null after DestroyWithoutClose, in which case the close steps are skipped. Otherwise the
    // console closes while both servers still run, so its last exchanges have a partner.
    if (console_) {
        console_->OnClose();
        console_.reset();
    }
    server_->Stop();
    udpServer_->Stop();
}

void ConsoleRig::DestroyWithoutClose() {
    // console() must not be called after this, as it dereferences the pointer.
    console_.reset();
}

void ConsoleRig::DropLine() {
    server_->Stop();
}

bool ConsoleRig::RestoreLine() {
    // The new server starts before the old one is replaced, so a failure leaves both the rig and
    // the port entry as they were.
    auto server = std::make_unique<PtyServer>(*bus_);
    std::string error;
    if (!server->Start(&error)) {
        return false;
    }
    // Entry 0 is the one Open selects, so the next Open uses the new path.
    console_->controls().port->setItemData(0, QString::fromStdString(server->SlavePath()));
    server_ = std::move(server);
    return true;
}

bool ConsoleRig::Open() {
    ConsoleControls& c = console_->controls();
    // The model handler runs only on a real change, after the combo box is set, so the choice is
    // in place when it is called.
    if (c.model->currentIndex() != modelIndex_) {
        c.model->setCurrentIndex(modelIndex_);
        console_->OnModelChange();
    }
    c.port->setCurrentIndex(0);
    console_->OnOpenClose();
    return console_->IsOpen();
}

bool ConsoleRig::OpenUsb() {
    ConsoleControls& c = console_->controls();
    if (c.model->currentIndex() != modelIndex_) {
        c.model->setCurrentIndex(modelIndex_);
        console_->OnModelChange();
    }
    c.interface->setCurrentIndex(1);
    console_->OnInterfaceChange();
    console_->OnOpenClose();
    return console_->IsOpen();
}

bool ConsoleRig::OpenEthernet() {
    ConsoleControls& c = console_->controls();
    if (c.model->currentIndex() != modelIndex_) {
        c.model->setCurrentIndex(modelIndex_);
        console_->OnModelChange();
    }
    c.interface->setCurrentIndex(2);  // "ethernet"
    console_->OnInterfaceChange();
    c.ip->setText(QStringLiteral("127.0.0.1"));
    // Taken from the running server, since its port differs from run to run.
    c.udpPort->setText(QString::number(udpServer_->Port()));
    console_->OnOpenClose();
    return console_->IsOpen();
}

bool ConsoleRig::HoldLocalUdpPort() {
    heldUdpPort_ = std::make_unique<UdpSocket>();
    // On failure the socket object stays until it is released or replaced; the result tells
    // whether the port is really taken.
    return heldUdpPort_->BindAnyAddress(localUdpPort_);
}

void ConsoleRig::ReleaseLocalUdpPort() {
    heldUdpPort_.reset();
}

uint16_t ConsoleRig::UdpPort() const {
    return udpServer_->Port();
}

void ConsoleRig::PressToolbar(int button) {
    CStationContainer* container = console_->container(modelIndex_);
    const auto buttons =
        container->findChildren<QToolButton*>(QString(), Qt::FindChildrenRecursively);
    QList<QToolButton*> toolbar;
    // The name prefix separates toolbar buttons from other tool buttons in the container, so
    // `button` counts only matches. An index out of range does nothing, and neither does click()
    // on a disabled button.
    for (QToolButton* b : buttons) {
        if (b->objectName().startsWith(QStringLiteral("button_")))
            toolbar << b;
    }
    if (button >= 0 && button < toolbar.size()) {
        toolbar.at(button)->click();
    }
}

// Parses the whole log again on each call, so the result is a snapshot. A field not found in a
// line keeps its default, such as address 0; a file that cannot be opened gives an empty list.
std::vector<ConsoleRig::Logged> ConsoleRig::Requests() const {
    std::vector<Logged> out;
    std::ifstream in(logPath_);
    static const std::regex address(R"re("address":(\d+))re");
    static const std::regex command(R"re("command":"([^"]*)")re");
    static const std::regex reply(R"re("reply":"([^"]*)")re");
    std::string line;
    while (std::getline(in, line)) {
        std::smatch m;
        Logged entry;
        if (std::regex_search(line, m, address))
            entry.address = std::stoi(m[1]);
        if (std::regex_search(line, m, command))
            entry.command = m[1];
        if (std::regex_search(line, m, reply))
            entry.reply = m[1];
        out.push_back(entry);
    }
    return out;
}

std::vector<std::string> ConsoleRig::Commands() const {
    std::vector<std::string> out;
    for (const Logged& entry : Requests()) {
        out.push_back(entry.command);
    }
    return out;
}

bool ConsoleRig::WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > bound.count()) {
            // One last look after the bound, since the condition may have come true after the
            // loop's check.
            return pred();
        }
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        // processEvents returns at once when nothing is pending; the pause keeps the loop from
        // spinning and leaves time to the worker threads.
        QThread::msleep(5);
    }
    return true;
}

void ConsoleRig::Pump(std::chrono::milliseconds duration) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

void ConsoleRig::Settle(std::chrono::milliseconds quiet) {
    size_t seen = Requests().size();
    QElapsedTimer sinceChange;
    sinceChange.start();
    QElapsedTimer total;
    total.start();
    // Each new request restarts the quiet time: with 600 ms and one arriving at 500, the wait
    // lasts to about 1100. The 10 s cap ends it for a console that keeps polling, without telling
    // the caller that quiet was never reached.
    while (sinceChange.elapsed() < quiet.count() && total.elapsed() < 10000) {
        Pump(std::chrono::milliseconds(50));
        const size_t now = Requests().size();
        if (now != seen) {
            seen = now;
            sinceChange.restart();
        }
    }
}
