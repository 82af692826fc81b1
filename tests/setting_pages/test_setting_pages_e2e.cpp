// The settings pages in the real console, over a pseudo-terminal to the simulated station,
// checked against the station's request log.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "console_rig.h"
#include "station_container.h"
#include "station_page.h"

namespace {

using namespace std::chrono_literals;

// Toolbar buttons: 3310, 3420, 3480 show "text", "sys set", "text set"; 7640 has "profile"
// in second place.
constexpr int kSysSet = 1;
constexpr int kTextSet = 2;
constexpr int kHotAirSysSet = 2;

// Tests call Show first: it sets the page that Page and Find look into and the log position from
// which Since counts.
class SettingsOverTheLink : public ::testing::Test {
  protected:
    // Opens the connection, shows the page of toolbar `button` and waits for its read.
    void Show(ConsoleRig& rig, int button) {
        ASSERT_TRUE(rig.Open());
        rig.Settle();
        rig.PressToolbar(button);
        rig.Settle();
        container_ = rig.console().container(rig.ModelIndex());
        ASSERT_NE(container_, nullptr);
        ASSERT_EQ(container_->State().shownPage, button);
        // -1 means that no sequence is running, so the requests counted from here on do not mix
        // with the page's own read.
        ASSERT_EQ(container_->State().sequenceIndex, -1);
        logged_ = rig.Requests().size();
    }

    CStationPage* Page() const { return container_->Page(container_->State().shownPage); }

    template <typename W>
    W* Find(const char* name) const {
        W* w = Page()->findChild<W*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }

    // Requests logged since the page was shown, with the station's answer.
    std::vector<std::string> Since(const ConsoleRig& rig) const {
        // The log also holds the connection and page reads, so the copy starts at logged_; each
        // entry reads as command:reply, for example C61-50:P.
        std::vector<std::string> out;
        const auto all = rig.Requests();
        for (size_t i = logged_; i < all.size(); ++i) {
            out.push_back(all[i].command + ":" + all[i].reply);
        }
        return out;
    }

    CStationContainer* container_ = nullptr;
    size_t logged_ = 0;
};

TEST_F(SettingsOverTheLink, OffsetReachesTheStationAndComesBackInTheField) {
    ConsoleRig rig(3480);
    Show(rig, kTextSet);
    QLineEdit* offset = Find<QLineEdit>("edit_Channel1_TempeOffset");
    ASSERT_NE(offset, nullptr);
    offset->setText("-50");

    Find<QAbstractButton>("button_Channel1_TempeOffset_Set")->click();

    // The click returns before the exchange is over: wait for the request to reach the log, then
    // settle so that the reply has been taken into the record and the field.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !Since(rig).empty(); }));
    rig.Settle();
    EXPECT_EQ(Since(rig), std::vector<std::string>{"C61-50:P"});
    EXPECT_EQ(container_->State().record.tempOffset[0], -50);
    EXPECT_EQ(offset->text(), "-50");

    // A refused value never reaches the station.
    offset->setText("-51");
    Find<QAbstractButton>("button_Channel1_TempeOffset_Set")->click();
    // Nothing will arrive to wait for, so a fixed pause gives a wrong request time to show up. The
    // count of 1 is the earlier -50; -51 lies one below the lower limit.
    rig.Settle(200ms);
    EXPECT_EQ(Since(rig).size(), 1u);
    EXPECT_EQ(rig.prompts().Messages(), QStringList{"input error[-50 50]"});
}

TEST_F(SettingsOverTheLink, FactoryDefaultResetsThenReadsTheLanguage) {
    ConsoleRig rig(3310);
    Show(rig, kSysSet);
    // The answer must be in place before the click, because the click brings up the question.
    rig.prompts().answer = IPrompts::Answer::Ok;

    Find<QAbstractButton>("button_Fact_Default")->click();

    // Two requests are awaited, since the language read follows the reset; the exact list then
    // shows that no third one went out.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return Since(rig).size() >= 2; }));
    rig.Settle();
    EXPECT_EQ(Since(rig), (std::vector<std::string>{"C00:P", "C1A:P"}));
    ASSERT_FALSE(rig.prompts().asked.empty());
    EXPECT_EQ(rig.prompts().asked.back().kind, "question");
    EXPECT_EQ(rig.prompts().asked.back().text, "reset factory?");
    EXPECT_EQ(rig.prompts().asked.back().caption, "warning");
    EXPECT_EQ(container_->State().sequenceIndex, -1);
}

TEST_F(SettingsOverTheLink, FahrenheitShowsOnceTheStationReportsIt) {
    ConsoleRig rig(7640);
    Show(rig, kHotAirSysSet);
    auto* fahrenheit = Find<QRadioButton>("radio_F");
    ASSERT_NE(fahrenheit, nullptr);
    // The station starts in Celsius; without this check the test could pass on a button that was
    // already ticked.
    ASSERT_FALSE(fahrenheit->isChecked());

    fahrenheit->click();

    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !Since(rig).empty(); }));
    rig.Settle();
    EXPECT_EQ(Since(rig), std::vector<std::string>{"C411:P"});
    // 1 is Fahrenheit in the record; C411 ends in the same digit.
    EXPECT_EQ(container_->State().record.unit, 1);
    EXPECT_TRUE(fahrenheit->isChecked());
    EXPECT_FALSE(Find<QRadioButton>("radio_C")->isChecked());
}

}  // namespace
