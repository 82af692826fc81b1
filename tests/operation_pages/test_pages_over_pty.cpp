// The operation pages driven through the real console and link against simulated stations;
// the stations' request log shows what reached them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

#include "console_rig.h"
#include "sim_bus.h"
#include "sim_station.h"
#include "station_container.h"
#include "station_page.h"

namespace {

using Commands = std::vector<std::string>;

// The commands after the first `from`, without the status polls.
Commands NewCommands(const ConsoleRig& rig, size_t from) {
    // The caller takes `from` as the length of the log before it acts, so what comes out is only
    // what that action caused.
    Commands out;
    // One copy of the log serves the whole loop, so the bound and the elements agree.
    const Commands all = rig.Commands();
    for (size_t i = from; i < all.size(); ++i) {
        // Polls come with the page's timer, so their number depends on timing; with them left in,
        // exact comparisons would fail at random. A log of C10, C22, C10 gives just C22.
        if (all[i] != "C10") {
            out.push_back(all[i]);
        }
    }
    return out;
}

// Null means either that the page is missing or that it has no child of this name and type, so
// callers assert on the result before using it.
template <typename W>
W* OnOperationPage(ConsoleRig& rig, const char* objectName) {
    CStationPage* page = rig.console().container(rig.ModelIndex())->Page(0);
    return page == nullptr ? nullptr : page->findChild<W*>(QString::fromLatin1(objectName));
}

// Channels count from 0 in the simulated state, so index 1 is channel 2. The flag is copied out
// through the reference, which relies on the callback having run when WithStation returns.
bool SecondChannelOn(ConsoleRig& rig) {
    bool on = false;
    rig.bus().WithStation(0, [&](SimStation& s) { on = s.State().channels[1].on; });
    return on;
}

TEST(OperationPagesOverPty, Da3480SecondChannelSwitchesTheStationsChannel2) {
    ConsoleRig rig(3480);
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    auto* open = OnOperationPage<QCheckBox>(rig, "check_Channel2_Open");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isEnabled());
    ASSERT_FALSE(open->isChecked());

    // Marks the log after the connection's own reads have settled, so they don't count as effects
    // of the click.
    size_t before = rig.Commands().size();
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !NewCommands(rig, before).empty(); }));
    EXPECT_EQ(NewCommands(rig, before), Commands{"C22"});
    EXPECT_TRUE(SecondChannelOn(rig));
    // The station's reply, once handled, keeps the box ticked.
    rig.Settle();
    EXPECT_TRUE(open->isChecked());

    // A fresh mark, or the C22 of the first click would show up again beside C32.
    before = rig.Commands().size();
    QTest::mouseClick(open, Qt::LeftButton);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !NewCommands(rig, before).empty(); }));
    EXPECT_EQ(NewCommands(rig, before), Commands{"C32"});
    EXPECT_FALSE(SecondChannelOn(rig));
    rig.Settle();
    EXPECT_FALSE(open->isChecked());
}

TEST(OperationPagesOverPty, Ri7640ShortcutSendsTheAirFlowAfterTheTemperature) {
    ConsoleRig rig(7640);
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    auto* shortcut = OnOperationPage<QPushButton>(rig, "button_ShortCut_2");
    ASSERT_NE(shortcut, nullptr);
    // Read from the station by the "text" read.
    ASSERT_EQ(shortcut->text(), "50% 300");

    const size_t before = rig.Commands().size();
    QTest::mouseClick(shortcut, Qt::LeftButton);
    // One click gives two commands, so waiting for the first alone could compare too early. The
    // Settle after it leaves time for an unwanted third to show.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return NewCommands(rig, before).size() >= 2; }));
    rig.Settle();

    // The label "50% 300" splits into 300 degrees for C53300 and 50 percent, padded to three
    // digits, for C5C050.
    EXPECT_EQ(NewCommands(rig, before), (Commands{"C53300", "C5C050"}));
    rig.bus().WithStation(0, [](SimStation& s) {
        EXPECT_EQ(s.State().channels[kSimHotAir].setTemp, 300);
        EXPECT_EQ(s.State().airFlow, 50);
    });
}

TEST(OperationPagesOverPty, Ri7640OneKeyOpenSwitchesEveryStationOfTheRange) {
    ConsoleRig rig(7640, {1, 2, 3});
    CZR_ToolDlg& console = rig.console();
    // Setting the index in code does not emit the `activated` signal of a user's choice, so the
    // handler is called directly.
    console.controls().addrStart->setCurrentIndex(1);
    console.OnAddrStartChange();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    // The end address is set after the connection has settled, so the startup reads are over
    // before the range exists.
    console.controls().addrEnd->setCurrentIndex(3);
    console.OnAddrEndChange();
    auto* oneKey = OnOperationPage<QPushButton>(rig, "button_OneKey_Open");
    ASSERT_NE(oneKey, nullptr);

    const size_t before = rig.Requests().size();
    QTest::mouseClick(oneKey, Qt::LeftButton);
    EXPECT_EQ(oneKey->text(), "Close");
    // Reads the log anew at each call, so the wait below sees requests as they arrive. Addresses
    // keep the order of the log.
    const auto switched = [&] {
        std::vector<int> addresses;
        const std::vector<ConsoleRig::Logged> log = rig.Requests();
        for (size_t i = before; i < log.size(); ++i) {
            if (log[i].command == "C23") {
                addresses.push_back(log[i].address);
            }
        }
        return addresses;
    };
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return switched().size() >= 3; }));
    rig.Settle();

    // Exact equality also rules out a station addressed twice or out of order.
    EXPECT_EQ(switched(), (std::vector<int>{1, 2, 3}));
    // While the range is selected the page asks no station for its status.
    for (size_t i = before; i < rig.Requests().size(); ++i) {
        EXPECT_EQ(rig.Requests()[i].command, "C23");
    }
    for (int address : {1, 2, 3}) {
        rig.bus().WithStation(address, [address](SimStation& s) {
            EXPECT_TRUE(s.State().channels[kSimHotAir].on) << address;
        });
    }
}

}  // namespace
