/*
 * Checks the captions, object names and accessible texts of the four operation pages, first as a
 * page opens and then after a reply has refreshed it. Each station model has a table of expected
 * controls, and the soldering models build theirs from one shared generator that puts the channel
 * name into the rows. The parameterised test opens the model's page and compares it with the table
 * row by row. A separate test fills the record of the two-channel page, feeds a reply and expects
 * the accessible names to follow the shown values while object names stay as they were.
 */
#include <QGroupBox>

#include <ostream>

#include "page_fixture.h"

namespace {

// A control the page must carry: its object name, caption or shown text, accessible name and
// description ("-" where the control has no such text to check).
struct Control {
    QString objectName;
    // Compared in every row: "-" does not skip this field as it does the two below, and an empty
    // string means that the control must show nothing.
    QString text;
    QString accessibleName;
    QString description;
};

struct ControlsCase {
    StationModel model;
    std::vector<Control> controls;
};

// GoogleTest finds this by argument-dependent lookup and prints the model's name for a parameter
// instead of its raw bytes.
void PrintTo(const ControlsCase& c, std::ostream* os) {
    *os << ModelName(c.model);
}

// The shortcut list must hold at least three captions. The group "Channel1" gives the edit the
// object name "edit_Channel1_SetTempe" and the accessible name "Channel1 SetTempe"; an empty group
// gives "edit_SetTempe" and "SetTempe", with no stray separator.
std::vector<Control> SolderingChannel(const QString& group, const QStringList& shortcuts) {
    const QString stem = group.isEmpty() ? QString() : group + u'_';
    const QString name = group.isEmpty() ? QString() : group + u' ';
    // Nothing has been read from the station yet, so the value rows expect an empty text and an
    // empty accessible name; the description tells which value it is. The Set button's description
    // likewise says what it sets.
    return {
        {"check_" + stem + "Open", "Open", "Open", "-"},
        {"check_" + stem + "Lock", "Lock", "Lock", "-"},
        {"label_" + stem + "Type", "Type:", "-", "-"},
        {"label_" + stem + "SetTempe", "SetTempe:", "-", "-"},
        {"label_" + stem + "Tempe", "Tempe:", "-", "-"},
        {"label_" + stem + "RunStatus", "RunStatus:", "-", "-"},
        {"edit_" + stem + "SetTempe", "", name + "SetTempe", "-"},
        {"button_" + stem + "SetTempe_Set", "Set", "Set", name + "SetTempe"},
        {"value_" + stem + "Type", "", "", name + "Type"},
        {"value_" + stem + "Tempe", "", "", name + "Tempe"},
        {"value_" + stem + "RunStatus", "", "", name + "RunStatus"},
        {"group_" + stem + "ShortCut", "ShortCut", "ShortCut", "-"},
        {"button_" + stem + "ShortCut_1", shortcuts[0], shortcuts[0], "-"},
        {"button_" + stem + "ShortCut_2", shortcuts[1], shortcuts[1], "-"},
        {"button_" + stem + "ShortCut_3", shortcuts[2], shortcuts[2], "-"},
    };
}

std::vector<ControlsCase> ControlsCases() {
    const QStringList spaced{"100 C", "200 C", "350 C"};
    std::vector<Control> ro3310 = SolderingChannel({}, spaced);
    ro3310.push_back({"check_SuctionGun", "SuctionGun", "SuctionGun", "-"});

    // The third caption has no space on this page, unlike in the list above, and the comparison is
    // exact.
    const QStringList da3480Shortcuts{"100 C", "200 C", "350C"};
    std::vector<Control> da3480 = SolderingChannel("Channel1", da3480Shortcuts);
    // Both channels share captions and differ only in the prefix, which keeps the object names
    // unique: 15 rows each, and 32 with the two group boxes.
    for (const Control& c : SolderingChannel("Channel2", da3480Shortcuts)) {
        da3480.push_back(c);
    }
    da3480.push_back({"group_Channel1", "Channel1", "Channel1", "-"});
    da3480.push_back({"group_Channel2", "Channel2", "Channel2", "-"});

    // These shortcut captions hold only until a refresh, which rewrites them with the air flow
    // first, as in "80% 200".
    const std::vector<Control> ri7640{
        {"group_On_Off", "On/Off", "On/Off", "-"},
        {"check_Open", "Open", "Open", "-"},
        {"check_Pen", "Pen", "Pen", "-"},
        {"label_SetTempe", "SetTempe:", "-", "-"},
        {"edit_SetTempe", "", "SetTempe", "-"},
        {"button_SetTempe_Set", "Set", "Set", "SetTempe"},
        {"label_SetAir", "SetAir:", "-", "-"},
        {"edit_SetAir", "", "SetAir", "-"},
        {"button_SetAir_Set", "Set", "Set", "SetAir"},
        {"label_RunStatus", "RunStatus:", "-", "-"},
        {"value_RunStatus", "", "", "RunStatus"},
        {"label_Tempe", "Tempe:", "-", "-"},
        {"value_Tempe", "", "", "Tempe"},
        {"label_Air", "Air:", "-", "-"},
        {"value_Air", "", "", "Air"},
        {"group_ShortCut", "ShortCut", "ShortCut", "-"},
        {"button_ShortCut_1", "200C 80%", "200C 80%", "-"},
        {"button_ShortCut_2", "300C 50%", "300C 50%", "-"},
        {"button_ShortCut_3", "400C 50%", "400C 50%", "-"},
        {"group_OneKey_On_Off", "OneKey On/Off", "OneKey On/Off", "-"},
        {"button_OneKey_Open", "Open", "Open", "-"},
        {"button_OneKey_Pen", "Pen Open", "Pen Open", "-"},
    };

    return {
        {StationModel::Ro3310, ro3310},
        {StationModel::Di3420, SolderingChannel({}, spaced)},
        {StationModel::Da3480, da3480},
        {StationModel::Ri7640, ri7640},
    };
}

QString TextOf(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        return b->text();
    }
    if (auto* l = qobject_cast<QLabel*>(w)) {
        return l->text();
    }
    if (auto* e = qobject_cast<QLineEdit*>(w)) {
        return e->text();
    }
    if (auto* g = qobject_cast<QGroupBox*>(w)) {
        return g->title();
    }
    // No row expects this text, so a widget of another kind fails the comparison.
    return QStringLiteral("?");
}

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class Controls : public OperationPageTest, public ::testing::WithParamInterface<ControlsCase> {};

TEST_P(Controls, EveryControlHasItsCaptionAndStableNames) {
    Open(GetParam().model);
    for (const Control& c : GetParam().controls) {
        SCOPED_TRACE(c.objectName.toStdString());
        // The search goes through all levels of the page, so a size of 1 rules out both a missing
        // control and a duplicated name. The assertion also keeps first() from being called on an
        // empty list.
        const QList<QWidget*> found = Page().findChildren<QWidget*>(c.objectName);
        ASSERT_EQ(found.size(), 1);
        QWidget* w = found.first();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(TextOf(w), c.text);
        if (c.accessibleName != "-") {
            EXPECT_EQ(w->accessibleName(), c.accessibleName);
        }
        if (c.description != "-") {
            EXPECT_EQ(w->accessibleDescription(), c.description);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, Controls, ::testing::ValuesIn(ControlsCases()));

TEST_F(OperationPageTest, ValueTextsAreReadOutByTheValueTheyShow) {
    Open(StationModel::Da3480);
    // The record is filled before the reply is fed, because the reply is what makes the page show
    // it.
    Record().runState = {7, 6, 0};
    Record().temperature = {350, 120, 0};
    Record().shortcutTemp[1] = {210, 320, 380};

    // Flags B are 0x02 | 0x04 = 0x06, both channels on; the single tool byte has to yield a
    // different tool name for each channel.
    Feed(Accepted("99", 0x00, ChannelOn(1) | ChannelOn(2), 0x31));

    const std::vector<std::pair<QString, QString>> shown{
        {"value_Channel1_RunStatus", "Heating"}, {"value_Channel2_RunStatus", "Standby"},
        {"value_Channel1_Type", "ZR_K210"},      {"value_Channel2_Type", "ZR_M300"},
        {"value_Channel1_Tempe", "350 C"},       {"value_Channel2_Tempe", "120 C"},
    };
    for (const auto& [name, value] : shown) {
        QLabel* text = Find<QLabel>(name);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text(), value);
        EXPECT_EQ(text->accessibleName(), value);
    }
    QPushButton* shortcut = Find<QPushButton>("button_Channel2_ShortCut_2");
    EXPECT_EQ(shortcut->text(), "320 C");
    EXPECT_EQ(shortcut->accessibleName(), "320 C");
    // The caption has changed but the object name has not, so lookups by name work before and
    // after a refresh.
    EXPECT_EQ(shortcut->objectName(), "button_Channel2_ShortCut_2");
}

}  // namespace
