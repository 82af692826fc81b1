/*
 * Checks operation pages in both directions: what a click or key sends to the console, and how a
 * station's reply moves the widgets without sending anything back. Input goes through Click, Type
 * and Press and is judged by the command texts kept in console.sent; replies go in through Feed
 * and are judged by the widgets. Open or Host has to come first in a test, because the other
 * helpers look things up in the container they create. Host differs from Open in placing the page
 * inside a dialog, where a stray Enter or Escape would have a visible effect.
 */
#include <QDialog>
#include <QVBoxLayout>

#include <ostream>

#include "page_fixture.h"

namespace {

// A check box of an operation page and what a click sends when it ticks and clears the box.
struct SwitchCase {
    StationModel model;
    QString box;
    QString ticked;
    QString cleared;
};

// GoogleTest finds this overload through the namespace of SwitchCase and prints the model and box
// of a failing case instead of its raw bytes.
void PrintTo(const SwitchCase& c, std::ostream* os) {
    *os << ModelName(c.model) << " " << c.box.toStdString();
}

std::vector<SwitchCase> SwitchCases() {
    using M = StationModel;
    // C2 switches on and C3 switches off, followed by the channel or a letter for the tool. C8
    // locks: C821 is channel 2 with 1 for locked, C820 the same channel unlocked.
    return {
        {M::Ro3310, "check_Open", "C21", "C31"},
        {M::Ro3310, "check_Lock", "C811", "C810"},
        {M::Ro3310, "check_SuctionGun", "C2A", "C3A"},
        {M::Di3420, "check_Open", "C21", "C31"},
        {M::Di3420, "check_Lock", "C811", "C810"},
        {M::Da3480, "check_Channel1_Open", "C21", "C31"},
        {M::Da3480, "check_Channel1_Lock", "C811", "C810"},
        {M::Da3480, "check_Channel2_Open", "C22", "C32"},
        {M::Da3480, "check_Channel2_Lock", "C821", "C820"},
        {M::Ri7640, "check_Open", "C23", "C33"},
        {M::Ri7640, "check_Pen", "C2C", "C3C"},
    };
}

// OperationPageTest already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Switch : public OperationPageTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(Switch, EachClickSendsTheNewStateOnce) {
    const SwitchCase& c = GetParam();
    Open(c.model);

    Click(c.box);
    EXPECT_TRUE(Find<QCheckBox>(c.box)->isChecked());
    Click(c.box);

    // Comparing the whole list also catches a command sent twice for one click.
    EXPECT_EQ(console.sent, (QStringList{c.ticked, c.cleared}));
    EXPECT_EQ(console.timeouts, (std::vector<int>{1, 1}));
}

TEST_P(Switch, AFailedCommandLeavesTheBoxAsClicked) {
    const SwitchCase& c = GetParam();
    Open(c.model);
    // The console still records the text but now returns -2, so the command shows up in sent
    // although it failed.
    console.open = false;

    Click(c.box);

    EXPECT_EQ(console.sent, QStringList{c.ticked});
    EXPECT_TRUE(Find<QCheckBox>(c.box)->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Pages, Switch, ::testing::ValuesIn(SwitchCases()));

class Refresh : public OperationPageTest {};

TEST_F(Refresh, TheStationsStateMovesTheBoxesWithoutSendingAnything) {
    Open(StationModel::Da3480);
    // Both tools present: 1 on channel 1, 2 on channel 2.
    const uint8_t tools = 0x21;

    // Flags B is 0x04 | 0x10 = 0x14: channel 2 on, channel 1 locked. In the tool byte 0x21 the low
    // half is channel 1's tool and the high half channel 2's.
    Feed(Accepted("22", 0x00, ChannelOn(2) | ChannelLocked(1), tools));

    EXPECT_FALSE(Find<QCheckBox>("check_Channel1_Open")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("check_Channel1_Lock")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("check_Channel2_Open")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("check_Channel2_Lock")->isChecked());
    EXPECT_EQ(Find<QLabel>("value_Channel1_RunStatus")->text(), "Off");
    EXPECT_EQ(Find<QLabel>("value_Channel1_Type")->text(), "ZR_K210");
    EXPECT_EQ(Find<QLabel>("value_Channel2_Type")->text(), "ZR_K250");

    Feed(Accepted("32", 0x00, ChannelOn(1), tools));

    EXPECT_TRUE(Find<QCheckBox>("check_Channel1_Open")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("check_Channel1_Lock")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("check_Channel2_Open")->isChecked());
    // Setting a box from a reply must not count as a click, or the page would send the station's
    // own state back to it.
    EXPECT_TRUE(console.sent.isEmpty());
}

TEST_F(Refresh, SuctionGunFollowsTheStationOn3310) {
    Open(StationModel::Ro3310);
    const uint8_t suctionGun = 0x04;

    Feed(Accepted("2A", suctionGun, ChannelOn(1), 0x01));
    EXPECT_TRUE(Find<QCheckBox>("check_SuctionGun")->isChecked());
    Feed(Accepted("3A", 0x00, ChannelOn(1), 0x01));
    EXPECT_FALSE(Find<QCheckBox>("check_SuctionGun")->isChecked());

    EXPECT_TRUE(console.sent.isEmpty());
}

TEST_F(Refresh, HotAirAndPenFollowTheStationOn7640) {
    Open(StationModel::Ri7640);
    const uint8_t penOn = 0x01;

    Feed(Accepted("23", penOn, ChannelOn(3), 0x00));
    EXPECT_TRUE(Find<QCheckBox>("check_Open")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>("check_Pen")->isChecked());

    // The code is the pen's, yet the hot air box clears as well: the boxes follow the flags of the
    // reply, not the command it answers.
    Feed(Accepted("3C", 0x00, 0x00, 0x00));
    EXPECT_FALSE(Find<QCheckBox>("check_Open")->isChecked());
    EXPECT_FALSE(Find<QCheckBox>("check_Pen")->isChecked());

    EXPECT_TRUE(console.sent.isEmpty());
}

TEST_F(Refresh, WithoutAToolTheChannelsBoxesAreDisabledAndItsShortcutsShowZero) {
    Open(StationModel::Da3480);
    // Index 1 is channel 2. The values are not zero, so the zeros expected below can only come
    // from the missing tool.
    Record().shortcutTemp[1] = {200, 300, 350};
    Record().temperature[1] = 25;

    // Tool on channel 1 only; Fahrenheit.
    Feed(Accepted("99", 0x00, kFahrenheit | ChannelOn(2), 0x01));

    EXPECT_TRUE(Find<QCheckBox>("check_Channel1_Open")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>("check_Channel2_Open")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>("check_Channel2_Lock")->isEnabled());
    EXPECT_EQ(Find<QLabel>("value_Channel2_RunStatus")->text(), "NO Tool");
    EXPECT_EQ(Find<QLabel>("value_Channel2_Type")->text(), "Unknow");
    // The temperature is still shown without a tool, padded to three digits, with the unit taken
    // from bit 0 of flags B.
    EXPECT_EQ(Find<QLabel>("value_Channel2_Tempe")->text(), "025 F");
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(Find<QPushButton>(QStringLiteral("button_Channel2_ShortCut_%1").arg(k))->text(),
                  "000 F");
    }
}

// The operation page inside a dialog with a default button, as the console holds it: Enter
// and Escape must neither press that button nor close the dialog.
class EnterKey : public OperationPageTest {
  protected:
    // May be called again in one test: the dialog and its OK button are made once, while each call
    // puts a new container above the button.
    void Host(StationModel model) {
        container = MakeContainer(model, console);
        container->OnActivate();
        if (ok == nullptr) {
            auto* layout = new QVBoxLayout(&dialog);
            ok = new QPushButton(QStringLiteral("OK"), &dialog);
            ok->setDefault(true);
            layout->addWidget(ok);
            QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        }
        static_cast<QVBoxLayout*>(dialog.layout())->insertWidget(0, container.get());
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        Record().tempLower[0] = 200;
        Record().tempUpper[0] = 450;
    }

    // The focus is checked before the key is sent, since a disabled widget or an inactive window
    // would not take it and the key press would prove nothing.
    void Press(const QString& target, Qt::Key key) {
        QWidget* w = Find<QWidget>(target);
        ASSERT_NE(w, nullptr);
        w->setFocus();
        ASSERT_TRUE(HasFocus(target));
        QTest::keyClick(w, key);
    }

    // The dialog is destroyed before the base class's container. Were it still the parent, it
    // would delete the container and the unique_ptr would delete it a second time.
    void TearDown() override {
        // The container belongs to the test, not to the dialog.
        container->setParent(nullptr);
    }

    QDialog dialog;
    QPushButton* ok = nullptr;
};

TEST_F(EnterKey, In3310SetTempeEditSetsTheTypedTemperature) {
    Host(StationModel::Ro3310);
    Type("edit_SetTempe", "350");

    // Return and the keypad's Enter are different keys in Qt, so both are tried. C51350 is C5,
    // channel 1, 350 degrees.
    Press("edit_SetTempe", Qt::Key_Return);
    Press("edit_SetTempe", Qt::Key_Enter);  // the keypad's Enter

    EXPECT_EQ(console.sent, (QStringList{"C51350", "C51350"}));
    EXPECT_TRUE(dialog.isVisible());
    // Accepting through the OK button would make this 1. Rejecting also leaves 0, so closing by
    // Escape shows only in the visibility check.
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(EnterKey, In3310SetTempeEditRefusesAnOutOfRangeValueAndKeepsTheFocus) {
    Host(StationModel::Ro3310);
    Type("edit_SetTempe", "299");

    Press("edit_SetTempe", Qt::Key_Return);

    EXPECT_TRUE(console.sent.isEmpty());
    ASSERT_EQ(console.prompts.boxes.size(), 1u);
    EXPECT_TRUE(HasFocus("edit_SetTempe"));
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(EnterKey, Elsewhere3310PageDoesNothing) {
    Host(StationModel::Ro3310);
    // A valid value is typed first, so that a key wrongly taken as "Set" would show up as a sent
    // command.
    Type("edit_SetTempe", "350");

    for (const char* target : {"button_ShortCut_1", "button_SetTempe_Set", "check_Open"}) {
        Press(target, Qt::Key_Return);
        Press(target, Qt::Key_Escape);
    }

    EXPECT_TRUE(console.sent.isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(Find<QCheckBox>("check_Open")->isChecked());
}

// Enter in SetTempe is that field's "Set" on every model, once; Escape and Enter on a shortcut
// button change nothing.
TEST_F(EnterKey, OnTheOtherPagesSetsTooAndClosesNothing) {
    for (StationModel model : {StationModel::Di3420, StationModel::Da3480, StationModel::Ri7640}) {
        SCOPED_TRACE(ModelName(model));
        // The console is shared by the three rounds, so the previous model's command has to go.
        console.sent.clear();
        Host(model);
        const QString edit = model == StationModel::Da3480
                                 ? QStringLiteral("edit_Channel1_SetTempe")
                                 : QStringLiteral("edit_SetTempe");
        Type(edit, "350");

        Press(edit, Qt::Key_Return);
        Press(edit, Qt::Key_Escape);
        Press(model == StationModel::Da3480 ? QStringLiteral("button_Channel1_ShortCut_1")
                                            : QStringLiteral("button_ShortCut_1"),
              Qt::Key_Return);

        // The 7640's SetTempe is its hot air (channel 3).
        const QString sent =
            model == StationModel::Ri7640 ? QStringLiteral("C53350") : QStringLiteral("C51350");
        // One entry for three key presses: the first Return sends it, Escape and the shortcut
        // button add nothing.
        EXPECT_EQ(console.sent, QStringList{sent}) << console.sent.join(",").toStdString();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
        container->setParent(nullptr);
    }
}

}  // namespace
