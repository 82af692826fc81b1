// The profile pages in the real console, over a pseudo-terminal to the simulated 7640:
// write a profile, read it back, run it while the runner polls, stop it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "console_core.h"
#include "console_rig.h"
#include "curve_surface.h"
#include "sim_bus.h"
#include "station_container.h"
#include "station_page.h"

namespace {

using namespace std::chrono_literals;

// These numbers serve both as toolbar buttons and as page indexes: ShowPage() presses the button
// and expects the same value as the shown page.
constexpr int kProfileButton = 1;
constexpr int kProfileSetButton = 4;

// Drives the page's widgets and checks the result at the other end, in the station's request log
// and state. mark_ divides the log into steps, so each check sees only the requests since the
// previous one.
class ProfilesOverTheLink : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(rig_.Open());
        rig_.Settle();
        // The container is fetched only after the rig is open and settled. The pointer is borrowed
        // from the console and is used only while rig_ lives.
        container_ = rig_.console().container(rig_.ModelIndex());
        ASSERT_NE(container_, nullptr);
    }

    void ShowPage(int button) {
        rig_.PressToolbar(button);
        rig_.Settle();
        ASSERT_EQ(container_->State().shownPage, button);
        // Moves the mark past whatever opening the page has sent, so the next Take() starts with
        // the test's own actions.
        mark_ = rig_.Requests().size();
    }

    // Searches only the page now shown, so the same name on another page is not found by mistake.
    // A missing widget fails the test but still returns null, which is why the helpers below test
    // the pointer.
    template <typename W>
    W* Find(const char* name) const {
        CStationPage* page = container_->Page(container_->State().shownPage);
        W* w = page->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    void SetText(const char* edit, const QString& text) {
        if (auto* e = Find<QLineEdit>(edit)) {
            e->setText(text);
        }
    }
    QString Text(const char* name) const {
        // The editor uses edits and labels for its values. Any other widget, or a missing one,
        // gives an empty string.
        if (auto* e = Find<QWidget>(name); auto* edit = qobject_cast<QLineEdit*>(e)) {
            return edit->text();
        } else if (auto* label = qobject_cast<QLabel*>(e)) {
            return label->text();
        }
        return {};
    }
    void Press(const char* button) {
        if (auto* b = Find<QAbstractButton>(button)) {
            b->click();
        }
    }
    // setCurrentIndex() does not emit activated(), the signal of a user's choice, so it is emitted
    // here to make the page react.
    void Choose(const char* list, int index) {
        if (auto* box = Find<QComboBox>(list)) {
            box->setCurrentIndex(index);
            emit box->activated(index);
        }
    }

    // "command:reply" of the requests since the mark, then the mark moves on.
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        const auto all = rig_.Requests();
        for (size_t i = mark_; i < all.size(); ++i) {
            out.push_back(all[i].command + ":" + all[i].reply);
        }
        mark_ = all.size();
        return out;
    }
    // Waits until the station received `command`; false on time-out.
    bool WaitForCommand(const std::string& command, std::chrono::milliseconds bound = 5s) {
        return ConsoleRig::WaitFor(
            [&] {
                // Fetches the log again on each try and looks only past the mark, so an earlier
                // identical command does not count. The reply must be "P": a refused or unanswered
                // command runs into the time-out. The mark stays where it is, so Take() still
                // returns the command.
                const auto all = rig_.Requests();
                return std::any_of(all.begin() + static_cast<std::ptrdiff_t>(mark_), all.end(),
                                   [&](const ConsoleRig::Logged& l) {
                                       return l.command == command && l.reply == "P";
                                   });
            },
            bound);
    }

    // The runner's status polls may fall between the steps of a sequence's neighbours.
    static std::vector<std::string> WithoutPolls(std::vector<std::string> requests) {
        // Only polls with a positive reply are dropped. One with another reply stays in the list
        // and fails the comparison.
        std::erase(requests, std::string("C1H:P"));
        return requests;
    }

    ConsoleRig rig_{7640};
    CStationContainer* container_ = nullptr;
    size_t mark_ = 0;
};

TEST_F(ProfilesOverTheLink, WriteReadBackRunAndStop) {
    // Editor: profile 5 with two points of 30 s.
    ShowPage(kProfileSetButton);
    // Without activated() the list changes and no read is sent, so the write is the only request
    // expected below.
    Find<QComboBox>("list_Profile_No")->setCurrentIndex(4);
    SetText("edit_TotalPoint", "2");
    SetText("edit_Point1_Tempe", "150");
    SetText("edit_Point1_Air", "50");
    SetText("edit_Point1_Time", "30");
    SetText("edit_Point2_Tempe", "200");
    SetText("edit_Point2_Air", "60");
    SetText("edit_Point2_Time", "30");
    Press("button_Write");
    // "CE1", profile 05, count 2, then 03015050 and 03020060 for 30 s at 150 with air 50 and 30 s
    // at 200 with air 60. The other seven points are zeros.
    const std::string write =
        "CE1052030150500302006000000000000000000000000000000000000000000000000000000000";
    ASSERT_TRUE(WaitForCommand(write));
    rig_.Settle();
    EXPECT_EQ(Take(), std::vector<std::string>{write + ":P"});
    bool stored = false;
    // Looks into the station itself: a positive reply alone does not prove that the points were
    // stored. Index 4 is profile 5, and points[1] is its second point.
    rig_.bus().WithStation(0, [&](SimStation& s) {
        const SimProfile& p = s.State().profiles[4];
        stored = p.count == 2 && p.points[1].seconds == 30 && p.points[1].temp == 200;
    });
    EXPECT_TRUE(stored);

    // Whatever the grid holds, Read shows the station's profile.
    SetText("edit_TotalPoint", "9");
    SetText("edit_Point1_Tempe", "999");
    SetText("edit_Point2_Time", "7");
    Press("button_Read");
    ASSERT_TRUE(WaitForCommand("CD205"));
    rig_.Settle();
    EXPECT_EQ(Take(), std::vector<std::string>{"CD205:P"});
    EXPECT_EQ(Text("edit_TotalPoint"), "2");
    EXPECT_EQ(Text("value_TotalTime"), "060 S");
    EXPECT_EQ(Text("edit_Point1_Tempe"), "150");
    EXPECT_EQ(Text("edit_Point2_Air"), "60");
    EXPECT_EQ(Text("edit_Point2_Time"), "030");
    EXPECT_EQ(Text("edit_Point3_Time"), "000");

    // Runner: choose profile 5, run it.
    ShowPage(kProfileButton);
    Choose("list_Profile", 4);
    ASSERT_TRUE(WaitForCommand("CD105"));
    // The wait returns at the first CD105. The page then sends CD205 and CD105 again, so the log
    // needs time to receive them before Take().
    rig_.Settle(300ms);
    EXPECT_EQ(WithoutPolls(Take()), (std::vector<std::string>{"CD105:P", "CD205:P", "CD105:P"}));

    Press("button_Run");
    // A reference to the live record, so the wait below sees each new sample as it is added.
    const StationRecord& r = container_->State().record;
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return r.runSampleCount >= 5; }, 15s))
        << r.runSampleCount;
    const auto running = Take();
    // The page's own sequence, then the run record's one read of the station's texts.
    EXPECT_EQ(WithoutPolls(running),
              (std::vector<std::string>{"C23:P", "C23:P", "CD205:P", "CS1:P", "CS2:P"}));
    // Polls were filtered out of the sequence above because their places vary. Here they are
    // counted: five samples need at least five polls.
    const auto polls = std::count(running.begin(), running.end(), std::string("C1H:P"));
    EXPECT_GE(polls, 5);
    // The trace climbs from the room toward the first point.
    EXPECT_GT(r.runTemps[static_cast<size_t>(r.runSampleCount - 1)], r.runTemps[0]);
    EXPECT_EQ(Text("value_Profile_NO"), "5");
    EXPECT_EQ(Text("value_TotalTime"), "60");
    const CurveSurface* curve = rig_.console().Curve();
    ASSERT_NE(curve, nullptr);
    // The axis follows the total of the profile: 30 + 30 = 60 seconds.
    EXPECT_EQ(curve->timeSpan(), 60);
    int green = 0;
    int red = 0;
    const QImage& image = curve->image();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            green += image.pixel(x, y) == qRgb(0, 255, 0) ? 1 : 0;
            red += image.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        }
    }
    // Only lower bounds are checked, because the number of samples drawn by now depends on timing.
    EXPECT_GT(green, 10);
    EXPECT_GT(red, 100);

    Press("button_Stop");
    ASSERT_TRUE(WaitForCommand("C33"));
    // The stop command is sent twice and the wait returns at the first, so the second has to
    // arrive before Take().
    rig_.Settle();
    const auto stopped = Take();
    EXPECT_EQ(WithoutPolls(stopped), (std::vector<std::string>{"C33:P", "C33:P"}));
    // Starts as true, so the check below can pass only if the station's state was really read.
    bool running_after = true;
    rig_.bus().WithStation(0, [&](SimStation& s) { running_after = s.State().runActive; });
    EXPECT_FALSE(running_after);
    EXPECT_TRUE(rig_.prompts().Messages().isEmpty());
}

// The station refuses a write, or does not answer it: the record keeps the profile the station
// still holds, and the station's refusal or the time-out is on the message line. A refused
// write leaves the grid as typed, to be corrected; after a time-out it shows the station's.
struct UnstoredWrite {
    const char* name;
    SimFaultKind fault;
    const char* reply;  // as the station's log has it
    const char* message;
    bool gridKeepsTyped;
};

void PrintTo(const UnstoredWrite& c, std::ostream* os) {
    *os << c.name;
}

class UnstoredWriteOverTheLink : public ProfilesOverTheLink,
                                 public ::testing::WithParamInterface<UnstoredWrite> {};

TEST_P(UnstoredWriteOverTheLink, ThePageShowsTheStationsProfile) {
    const UnstoredWrite& c = GetParam();
    // Puts a one-point profile 7 (index 6) straight into the station: 45 s, 180 degrees, air 40.
    // It differs from what is typed later in every value, and in the count.
    rig_.bus().WithStation(0, [](SimStation& s) {
        SimProfile& p = s.State().profiles[6];
        p.count = 1;
        p.points[0] = {45, 180, 40};
    });
    ShowPage(kProfileSetButton);
    Choose("list_Profile_No", 6);
    ASSERT_TRUE(WaitForCommand("CD207"));
    rig_.Settle();
    ASSERT_EQ(Text("edit_Point1_Tempe"), "180");

    SetText("edit_TotalPoint", "2");
    SetText("edit_Point1_Tempe", "300");
    SetText("edit_Point1_Air", "60");
    SetText("edit_Point1_Time", "20");
    SetText("edit_Point2_Tempe", "350");
    SetText("edit_Point2_Air", "70");
    SetText("edit_Point2_Time", "20");
    // Throws away the requests of the read, so that the wait below reacts to the write.
    Take();
    rig_.bus().WithStation(0, [&](SimStation& s) {
        SimFault fault{c.fault};
        fault.count = 1;
        fault.errorCode = "04";
        s.SetFault(fault);
    });
    Press("button_Write");
    // WaitForCommand() would not do here, since it accepts only commands answered with "P". Each
    // Take() also moves the mark, so the write is searched for in the whole log further down.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !Take().empty(); }));
    rig_.Settle(1500ms);

    EXPECT_EQ(rig_.console().core().messageText().toStdString(), c.message);
    const std::vector<ConsoleRig::Logged> all = rig_.Requests();
    // Matches by prefix: "CE1" and profile 07, whatever the points are. The reply is then compared
    // with what the log holds for this fault.
    const auto write = std::find_if(all.begin(), all.end(), [](const ConsoleRig::Logged& l) {
        return l.command.rfind("CE107", 0) == 0;
    });
    ASSERT_NE(write, all.end());
    EXPECT_EQ(write->reply, c.reply);
    int stored = 0;
    rig_.bus().WithStation(0, [&](SimStation& s) { stored = s.State().profiles[6].count; });
    // The typed write has two points, so a count of 1 shows that the station kept its own profile.
    EXPECT_EQ(stored, 1);
    const StationRecord& r = container_->State().record;
    EXPECT_EQ(r.profilePointCount, 1);
    EXPECT_EQ(r.profileTemp[0], 180);
    if (c.gridKeepsTyped) {
        EXPECT_EQ(Text("edit_TotalPoint"), "2");
        EXPECT_EQ(Text("edit_Point1_Tempe"), "300");
        EXPECT_EQ(Text("edit_Point1_Air"), "60");
        EXPECT_EQ(Text("edit_Point2_Tempe"), "350");
        return;
    }
    // After the time-out the refresh replaces the typed values with the record: one point of 45 s,
    // and row 2 back to zeros.
    EXPECT_EQ(Text("edit_TotalPoint"), "1");
    EXPECT_EQ(Text("value_TotalTime"), "045 S");
    EXPECT_EQ(Text("edit_Point1_Tempe"), "180");
    EXPECT_EQ(Text("edit_Point1_Air"), "40");
    EXPECT_EQ(Text("edit_Point2_Tempe"), "000");
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnstoredWriteOverTheLink,
    ::testing::Values(UnstoredWrite{"Refused", SimFaultKind::Refuse, "N",
                                    "command's data not in range", true},
                      UnstoredWrite{"TimedOut", SimFaultKind::NoReply, "none",
                                    "read fail: timeout. check connect or address", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
