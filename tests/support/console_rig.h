#pragma once

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "recording_prompts.h"
#include "zr_tool_dlg.h"

class IHidBackend;
class PtyServer;
class SimBus;
class SimHidStation;
class UdpServer;
class UdpSocket;

// The real console (window, core, link worker, serial transport, containers, pages) connected
// over a pseudo-terminal to an in-process simulated bus that logs every request it receives.
// The bus is served over UDP on 127.0.0.1 too; the console's "ethernet" exchanges use a free
// local port and its "ethernet_udp" broadcasts go to that bus. The same bus is also plugged in
// as a simulated USB station, so the console never looks at the machine's own HID devices.
class ConsoleRig {
  public:
    struct Logged {
        int address = 0;
        std::string command;
        std::string reply;  // "P", "N" or "none"
    };

    // Stations of modelNumber (3310, 3420, 3480, 7640) at the given addresses. usbBackend, when
    // given, is the USB station the console opens instead of the simulated one (whose plug
    // events the console still follows).
    explicit ConsoleRig(int modelNumber, std::vector<int> addresses = {0},
                        std::shared_ptr<IHidBackend> usbBackend = nullptr);
    ~ConsoleRig();

    CZR_ToolDlg& console() { return *console_; }
    // Destroys the console as a signal or a crash path would, without its close steps.
    void DestroyWithoutClose();
    SimBus& bus() { return *bus_; }
    RecordingPrompts& prompts() { return prompts_; }
    SimHidStation& usbStation() { return *usbStation_; }
    QString folder() const { return dir_.path(); }

    // Selects the rig's model and its port and presses Open; true once the connection is open.
    bool Open();
    // The same over "ethernet": the bus's address and port typed in, then Open.
    bool OpenEthernet();
    uint16_t UdpPort() const;
    // The local port of the console's "ethernet" exchanges.
    uint16_t LocalUdpPort() const { return localUdpPort_; }
    // Another program takes that port until ReleaseLocalUdpPort() or the rig goes.
    bool HoldLocalUdpPort();
    void ReleaseLocalUdpPort();
    // The same with "USB" selected.
    bool OpenUsb();
    // Presses the model's toolbar button (0 = "text", ...).
    void PressToolbar(int button);

    // The requests the stations received so far, in order.
    std::vector<Logged> Requests() const;
    std::vector<std::string> Commands() const;
    // Runs the event loop until pred holds or the bound passes; returns pred().
    static bool WaitFor(const std::function<bool()>& pred,
                        std::chrono::milliseconds bound = std::chrono::seconds(5));
    // Runs the event loop for a while.
    static void Pump(std::chrono::milliseconds duration);
    // Waits until no new request arrived for `quiet`.
    void Settle(std::chrono::milliseconds quiet = std::chrono::milliseconds(600));

    int ModelIndex() const { return modelIndex_; }

    // The serial line goes away: the simulator closes its side of the pseudo-terminal.
    void DropLine();
    // A new line in its place; the console's "simulated" port then names it.
    bool RestoreLine();

  private:
    QTemporaryDir dir_;
    RecordingPrompts prompts_;
    std::unique_ptr<SimBus> bus_;
    std::unique_ptr<PtyServer> server_;
    std::unique_ptr<UdpServer> udpServer_;
    std::shared_ptr<SimHidStation> usbStation_;
    std::unique_ptr<CZR_ToolDlg> console_;
    std::string logPath_;
    int modelIndex_ = 0;
    uint16_t localUdpPort_ = 0;
    std::unique_ptr<UdpSocket> heldUdpPort_;
};
