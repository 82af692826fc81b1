/*
 * Checks how a USB link follows its device, using a simulated station that serves both as the
 * device and as the source of plug events. Events reach the link as queued calls, so a test acts
 * on the station, runs the event loop through Deliver and only then looks at the link. The
 * usbSelected flag, read through a callback, decides whether an event opens or closes the device.
 * The later tests cross threads: one ends a read that is blocked in a worker, the other brings a
 * monitor's failure to the window thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim_bus.h"
#include "sim_hid_station.h"
#include "usb_link.h"

namespace {

// Runs the queued calls that carry device events to this thread.
void Deliver() {
    // processEvents returns at once when nothing is pending, so several rounds also pick up calls
    // queued while an earlier round ran.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
    }
}

class UsbLinkTest : public ::testing::Test {
  protected:
    UsbLinkTest() {
        // A constructor cannot use the fatal ASSERT macros, hence EXPECT. The first callback reads
        // the flag anew on each call, so a test can switch interfaces without registering again.
        EXPECT_TRUE(link.WatchDevices([this] { return usbSelected; },
                                      [this](const QString& text) { messages.push_back(text); }));
    }

    // The order matters: the station is built on the bus and the link on the station, and
    // destruction runs the other way round.
    SimBus bus;
    std::shared_ptr<SimHidStation> station = std::make_shared<SimHidStation>(bus);
    UsbLink link{station, station};
    bool usbSelected = true;
    std::vector<QString> messages;
};

TEST_F(UsbLinkTest, ArrivalAndRemovalOfTheStationOpenAndCloseOnlyWhileUsbIsSelected) {
    const HidDeviceEvent otherArrives{HidDeviceEvent::Kind::Arrival, 0x046D, 0xC52B, "other"};
    const HidDeviceEvent otherLeaves{HidDeviceEvent::Kind::Removal, 0x046D, 0xC52B, "other"};
    // Carries the station's vendor id with a different product id, so a link that compared only
    // the vendor would wrongly close.
    const HidDeviceEvent sameVendor{HidDeviceEvent::Kind::Removal, 0x9966, 0x0001, "other"};
    // The steps share one link and build on each other: openAfter is the state after the step, and
    // opensAfter is the running total of opens, not the opens of that step.
    struct Step {
        std::string name;
        bool usb;
        std::function<void()> act;
        bool openAfter;
        int opensAfter;
    };
    // A removal under another interface is ignored, so the link still counts as open. The next
    // arrival with USB selected must nevertheless open the device afresh, which is why the total
    // goes from 1 to 2 while openAfter stays true.
    const Step steps[] = {
        {"arrival under another interface", false, [&] { station->Plug(); }, false, 0},
        {"arrival with USB selected", true, [&] { station->Plug(); }, true, 1},
        {"another device leaves", true, [&] { station->AnnounceOther(otherLeaves); }, true, 1},
        {"same vendor, other product leaves", true, [&] { station->AnnounceOther(sameVendor); },
         true, 1},
        {"removal under another interface", false, [&] { station->Unplug(); }, true, 1},
        {"arrival again", true, [&] { station->Plug(); }, true, 2},
        {"removal with USB selected", true, [&] { station->Unplug(); }, false, 2},
        {"another device arrives", true, [&] { station->AnnounceOther(otherArrives); }, false, 2},
        {"removal of a closed station", true, [&] { station->Unplug(); }, false, 2},
    };
    // The station starts out plugged in; unplugging it first makes the first step a real arrival.
    station->Unplug();
    Deliver();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Set before the event is caused, because the link asks for the selection while handling
        // it.
        usbSelected = step.usb;
        step.act();
        Deliver();
        EXPECT_EQ(link.IsOpen(), step.openAfter);
        EXPECT_EQ(station->OpenCount(), step.opensAfter);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(UsbLinkTest, OnlyAStationThatMayNotBeOpenedGivesAMessage) {
    station->Unplug();
    EXPECT_FALSE(link.Open());
    EXPECT_TRUE(messages.empty()) << "an absent station fails silently";

    station->SetPermissionDenied(true);
    station->Plug();  // the arrival tries too
    Deliver();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_FALSE(link.Open());
    // One message comes from the attempt on arrival and one from the explicit Open; the absent
    // station added none.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], UsbLink::NoPermissionText(QString::fromStdString(station->path())));
    EXPECT_TRUE(messages[0].contains(QLatin1String(UsbLink::kUdevRuleName)));
    EXPECT_TRUE(messages[0].contains(QLatin1String("docs/usb.md")));

    station->SetPermissionDenied(false);
    EXPECT_TRUE(link.Open());
    EXPECT_EQ(messages.size(), 2u);
}

TEST_F(UsbLinkTest, ShutDownEndsAWaitingReadThenCloses) {
    ASSERT_TRUE(link.Open());
    link.device().SetSecondLength(std::chrono::milliseconds(1000));
    LinkResult result = 0;
    std::thread worker([&] {
        uint8_t data[kHidReportData];
        // The timeout of -1 sets no limit, so the read waits until ShutDown ends it.
        result = link.device().ReadReport(data, -1);
    });
    // Stop once the read waits: a stop before it starts does not count for it.
    for (int i = 0; i < 5000 && station->ReadCalls() == 0; ++i) {
        // Polls every millisecond and gives up after about 5 seconds if the worker never gets to
        // its read.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    link.ShutDown(std::chrono::milliseconds(100));
    // The worker writes result without a lock, so it may be read only after the join.
    worker.join();
    EXPECT_EQ(result, link_result::kTransportFail3);
    EXPECT_FALSE(link.IsOpen());
}

// A monitor whose notifications fail: it tells its problem listener from a thread of its own.
class FailingMonitor final : public IHidMonitor {
  public:
    void SetProblemListener(ProblemListener listener) override { problems_ = std::move(listener); }
    // Reports success so that WatchDevices accepts the monitor, but drops the listener: no device
    // events come from it.
    bool Start(Listener) override { return true; }
    void Stop() override {}
    void Fail(const std::string& text) {
        // Calling an empty std::function would throw, so a missing listener ends here as a test
        // failure.
        ASSERT_TRUE(problems_) << "nobody listens for the monitor's problems";
        // Joining at once means the listener has returned before Fail does, and text, captured by
        // reference, outlives its use.
        std::thread([&] { problems_(text); }).join();
    }

  private:
    ProblemListener problems_;
};

TEST(UsbLinkMonitor, AMonitorFailureReachesTheErrorLogOnTheWindowThread) {
    SimBus bus;
    auto station = std::make_shared<SimHidStation>(bus);
    auto monitor = std::make_shared<FailingMonitor>();
    UsbLink link(station, monitor);
    std::vector<QString> errors;
    std::vector<QString> messages;
    ASSERT_TRUE(link.WatchDevices([] { return true; },
                                  [&](const QString& text) { messages.push_back(text); },
                                  [&](const QString& text) {
                                      EXPECT_EQ(QThread::currentThread(), link.thread());
                                      errors.push_back(text);
                                  }));

    monitor->Fail("USB device monitor failed (test); restarting it");
    // Fail has already called the listener by now, so an empty list shows that the text was queued
    // and not handed over directly. Deliver then runs that call on this thread.
    EXPECT_TRUE(errors.empty()) << "told on the window thread, not the monitor's";
    Deliver();
    EXPECT_EQ(errors, (std::vector<QString>{"USB device monitor failed (test); restarting it"}));
    EXPECT_TRUE(messages.empty()) << "the error log, not the message line";
}

}  // namespace
