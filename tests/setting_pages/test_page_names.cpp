// The settings pages' controls are findable by stable names, for tests and screen readers.
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include <ostream>

#include "settings_fixture.h"

namespace {

// One control expected on one settings page of one model. ControlName finds it by its object name
// and compares the rest.
struct NameCase {
    StationModel model;
    StationPage page;
    const char* objectName;
    const char* caption;         // shown text of a button, label or group; empty for edits
    const char* accessibleName;  // empty: not checked (labels)
    int controlId;               // 0: none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NameCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << ModelName(c.model) << " page " << static_cast<int>(c.page) << ' ' << c.objectName;
}

// These short names serve both this table and the list of pages for EveryControl.
constexpr StationModel k3310 = StationModel::Ro3310;
constexpr StationModel k3420 = StationModel::Di3420;
constexpr StationModel k3480 = StationModel::Da3480;
constexpr StationModel k7640 = StationModel::Ri7640;
constexpr StationPage kText = StationPage::TextSet;
constexpr StationPage kSys = StationPage::SysSet;

// A selection of controls; EveryControl covers the rest by rule. Object names are a kind prefix
// plus the caption with spaces and slashes as underscores and without the colon: "Tempe LL/UL"
// gives group_Tempe_LL_UL, "LL:" gives label_LL. Where a caption repeats, the channel or row goes
// in front, as in "Channel2 LL" or "2 Air". Control numbers are unique within a page only: on the
// 7640, 1175 is button_SaveFlash on one page and value_SN on the other.
const NameCase kNames[] = {
    {k3310, kText, "group_TempeOffset", "TempeOffset", "TempeOffset", 0},
    {k3310, kText, "edit_TempeOffset", "", "TempeOffset", 1249},
    {k3310, kText, "button_TempeOffset_Set", "Set", "Set", 1250},
    {k3310, kText, "edit_ShutdownDelay", "", "ShutdownDelay", 1252},
    {k3310, kText, "group_StandbyTempe", "StandbyTempe", "StandbyTempe", 0},
    {k3310, kText, "edit_StandbyTempe", "", "StandbyTempe", 1255},
    {k3310, kText, "group_StandbyDelay", "StandbyDelay", "StandbyDelay", 0},
    {k3310, kText, "edit_StandbyDelay", "", "StandbyDelay", 1257},
    {k3310, kText, "button_StandbyDelay_Set", "Set", "Set", 1258},
    {k3310, kText, "group_TempeShortCut", "TempeShortCut", "TempeShortCut", 0},
    {k3310, kText, "label_TempeShortCut_3", "3", "", 0},
    {k3310, kText, "edit_TempeShortCut_1", "", "TempeShortCut 1", 1260},
    {k3310, kText, "edit_TempeShortCut_3", "", "TempeShortCut 3", 1262},
    {k3310, kText, "group_Tempe_LL_UL", "Tempe LL/UL", "Tempe LL/UL", 0},
    {k3310, kText, "label_LL", "LL:", "", 0},
    {k3310, kText, "edit_LL", "", "LL", 1268},
    {k3310, kText, "edit_UL", "", "UL", 1266},
    {k3310, kText, "button_Tempe_LL_UL_Set", "Set", "Set", 1269},
    {k3420, kText, "edit_TempeOffset", "", "TempeOffset", 1204},
    {k3420, kText, "edit_StandbyDelay", "", "StandbyDelay", 1212},
    {k3420, kText, "edit_LL", "", "LL", 1223},
    {k3420, kText, "button_TempeShortCut_Set", "Set", "Set", 1218},
    {k3480, kText, "group_Channel1", "Channel1", "Channel1", 0},
    {k3480, kText, "group_Channel2", "Channel2", "Channel2", 0},
    {k3480, kText, "edit_Channel1_TempeOffset", "", "Channel1 TempeOffset", 1137},
    {k3480, kText, "edit_Channel2_TempeOffset", "", "Channel2 TempeOffset", 1165},
    {k3480, kText, "button_Channel2_TempeOffset_Set", "Set", "Set", 1166},
    {k3480, kText, "edit_Channel2_ShutdownDelay", "", "Channel2 ShutdownDelay", 1174},
    {k3480, kText, "edit_Channel2_StandbyTempe", "", "Channel2 StandbyTempe", 1168},
    {k3480, kText, "edit_Channel2_TempeShortCut_1", "", "Channel2 TempeShortCut 1", 1177},
    {k3480, kText, "edit_Channel1_UL", "", "Channel1 UL", 1151},
    {k3480, kText, "edit_Channel2_LL", "", "Channel2 LL", 1188},
    {k3480, kText, "button_Channel2_Tempe_LL_UL_Set", "Set", "Set", 1189},
    {k7640, kText, "edit_TempeOffset", "", "TempeOffset", 1047},
    {k7640, kText, "edit_TimingWork", "", "TimingWork", 1050},
    {k7640, kText, "group_TempeUpperLower", "TempeUpperLower", "TempeUpperLower", 0},
    {k7640, kText, "edit_Lower", "", "Lower", 1065},
    {k7640, kText, "edit_Upper", "", "Upper", 1066},
    {k7640, kText, "group_ShortCut", "ShortCut", "ShortCut", 0},
    {k7640, kText, "label_2_Tempe", "2 Tempe", "", 0},
    {k7640, kText, "edit_2_Tempe", "", "2 Tempe", 1057},
    {k7640, kText, "label_2_Air", "Air", "", 0},
    {k7640, kText, "edit_2_Air", "", "2 Air", 1058},
    {k7640, kText, "button_ShortCut_Set", "Set", "Set", 1063},
    {k7640, kText, "check_TempeLock", "TempeLock", "TempeLock", 1114},
    {k7640, kText, "button_SaveFlash", "SaveFlash", "SaveFlash", 1175},
    {k3310, kSys, "group_langue", "langue", "langue", 0},
    {k3310, kSys, "radio_CN", "CN", "CN", 1241},
    {k3310, kSys, "radio_EN", "EN", "EN", 1242},
    {k3310, kSys, "group_Unit", "Unit", "Unit", 0},
    {k3310, kSys, "radio_C", "C", "C", 1243},
    {k3310, kSys, "radio_F", "F", "F", 1244},
    {k3310, kSys, "check_Keypad_Tone", "Keypad Tone", "Keypad Tone", 1240},
    {k3310, kSys, "button_Fact_Default", "Fact Default", "Fact Default", 1195},
    {k3310, kSys, "label_SN", "SN:", "", 0},
    {k3310, kSys, "value_SN", "", "", 1245},
    {k3310, kSys, "label_VN", "VN:", "", 0},
    {k3310, kSys, "value_VN", "", "", 1246},
    {k3420, kSys, "radio_F", "F", "F", 1199},
    {k3480, kSys, "check_Keypad_Tone", "Keypad Tone", "Keypad Tone", 1170},
    {k3480, kSys, "value_VN", "", "", 1178},
    {k7640, kSys, "group_Langue", "Langue", "Langue", 0},
    {k7640, kSys, "radio_EN", "EN", "EN", 1041},
    {k7640, kSys, "button_Fact_Default", "Fact Default", "Fact Default", 1045},
    {k7640, kSys, "button_SaveFlash", "SaveFlash", "SaveFlash", 1173},
    {k7640, kSys, "value_SN", "", "", 1175},
    {k7640, kSys, "value_VN", "", "", 1174},
};

// Push buttons, check boxes and radio buttons all pass the first cast. A line edit passes none and
// gives the empty string, which is what the table holds for edits. The text comes back raw, so an
// ampersand marking a shortcut key would count as part of the caption.
QString Caption(QWidget* w) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return group->title();
    }
    return {};
}

// Each row runs as a test of its own, with a fresh console and container from the fixture.
class ControlName : public SettingsPageTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ControlName, CarriesCaptionAccessibleNameAndControlNumber) {
    const NameCase& c = GetParam();
    // Returns with the page shown and its opening read already answered, so the names are checked
    // in the state a connected user sees.
    Open(c.model, c.page);
    auto* w = Find<QWidget>(c.objectName);
    // Find only records a failure and still returns null, so the test has to stop here before
    // using the pointer.
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Caption(w), c.caption);
    // An empty entry skips the check rather than demanding an empty name; the value_SN and
    // value_VN rows use this as well as the labels.
    if (*c.accessibleName != '\0') {
        EXPECT_EQ(w->accessibleName(), c.accessibleName);
    }
    if (c.controlId != 0) {
        // A property that was never set reads as 0, so a control without its number fails here.
        EXPECT_EQ(w->property("controlId").toInt(), c.controlId);
    }
}

// The cases are numbered by their place in the table, so inserting a row shifts the numbers of
// those after it.
INSTANTIATE_TEST_SUITE_P(Pages, ControlName, ::testing::ValuesIn(kNames));

// One settings page and the name it must carry.
struct PageCase {
    StationModel model;
    StationPage page;
    // Compared with the page's object name, letter for letter, so a spelling such as
    // CRi7640_TextSedDlg has to be the same on both sides.
    const char* className;
};

// The class name alone tells the cases apart, as it differs in every row.
void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.className;
}

// Runs once for each page, where ControlName runs once for each table row.
class EveryControl : public SettingsPageTest, public ::testing::WithParamInterface<PageCase> {};

// Whatever the table above leaves out: every control is named, unique and read out sensibly.
TEST_P(EveryControl, HasAUniqueNameAnAccessibleNameAndItsControlNumber) {
    const PageCase& c = GetParam();
    Open(c.model, c.page);
    CStationPage* page = Shown();
    EXPECT_EQ(page->objectName(), c.className);

    // Both sets start empty for each page, so a name or number may return on another page but not
    // twice on the same one.
    QSet<QString> names;
    QSet<int> ids;
    // The search is recursive, so controls nested in group boxes are visited too.
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Only fields and buttons count as controls. Labels and groups are checked for their names
        // alone, and other widgets, such as plain containers, are passed over.
        const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w);
        if (!control && !qobject_cast<QLabel*>(w) && !qobject_cast<QGroupBox*>(w)) {
            continue;
        }
        const QString name = w->objectName();
        EXPECT_FALSE(name.isEmpty()) << w->metaObject()->className();
        EXPECT_FALSE(names.contains(name)) << name.toStdString();
        names.insert(name);
        if (!control) {
            continue;
        }
        EXPECT_FALSE(w->accessibleName().isEmpty()) << name.toStdString();
        // A name taken straight from a caption such as "LL:" would keep its colon and be read out
        // with it.
        EXPECT_FALSE(w->accessibleName().contains(u':')) << name.toStdString();
        const int id = w->property("controlId").toInt();
        // A missing number reads as 0 and is caught here; a second one on the same page would also
        // fail the uniqueness check below.
        EXPECT_GT(id, 0) << name.toStdString();
        EXPECT_FALSE(ids.contains(id)) << name.toStdString();
        ids.insert(id);
    }
    // Keeps the test from passing on a page with few or no children, where the loop would have
    // nothing to reject. At least 11 different names are needed.
    EXPECT_GT(names.size(), 10);
}

INSTANTIATE_TEST_SUITE_P(Pages, EveryControl,
                         ::testing::Values(PageCase{k3310, kText, "CRo3310_TextSetDlg"},
                                           PageCase{k3420, kText, "CDi3420_TextSetDlg"},
                                           PageCase{k3480, kText, "CDa3480_TextSetDlg"},
                                           PageCase{k7640, kText, "CRi7640_TextSedDlg"},
                                           PageCase{k3310, kSys, "CRo3310_SysSetDlg"},
                                           PageCase{k3420, kSys, "CDi3420_SysSetDlg"},
                                           PageCase{k3480, kSys, "CDa3480_SysSetDlg"},
                                           PageCase{k7640, kSys, "CRi7640_SysSetDlg"}));

// Inside the console's dialog, Enter in a field presses that field's own "Set" (not the button
// pressed last, which a dialog would make its default) and never closes the dialog; a field
// without a "Set" of its own sends nothing.
TEST(SettingsPageKeys, EnterInAFieldPressesItsOwnSetOnly) {
    // Declared before the dialog so that it is destroyed after it: the container belongs to the
    // dialog and sends its commands to this console.
    RecordingConsole console;
    QDialog dialog;
    auto* column = new QVBoxLayout(&dialog);
    auto* container = new CRo3310_Dlg(console, &dialog);
    column->addWidget(container);
    container->OnActivate();
    // The port is never reported open to the container, so no opening read is sent and the list of
    // commands starts empty, which the exact comparisons below rely on.
    container->OnPageTextSet();
    dialog.show();
    dialog.activateWindow();
    // Keyboard focus only takes effect in the active window, so the key presses further down need
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    auto* offset = container->findChild<QLineEdit*>("edit_TempeOffset");
    auto* set = container->findChild<QPushButton*>("button_TempeOffset_Set");
    auto* standby = container->findChild<QLineEdit*>("edit_StandbyTempe");
    ASSERT_NE(offset, nullptr);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(standby, nullptr);
    offset->setText("010");
    QTest::mouseClick(set, Qt::LeftButton);  // a pressed button would become the default
    // The field's text follows the command code unchanged: C61 and 010 give C61010. One click
    // sends it once, the starting count for the key presses.
    ASSERT_EQ(console.Texts(), QStringList{"C61010"});

    offset->setFocus();
    // Return and the keypad's Enter are different keys in Qt, and each must send once: 1 from the
    // click and 2 from the keys make 3. If the dialog's default button fired as well, there would
    // be more.
    QTest::keyClick(offset, Qt::Key_Return);
    QTest::keyClick(offset, Qt::Key_Enter);
    EXPECT_EQ(console.Texts(), (QStringList{"C61010", "C61010", "C61010"}));

    standby->setFocus();
    QTest::keyClick(standby, Qt::Key_Return);
    // The count stays at 3; pressing the button used last would make it 4.
    EXPECT_EQ(console.Texts().size(), 3) << "StandbyTempe goes out with StandbyDelay's Set only";
    EXPECT_TRUE(dialog.isVisible());
    // A dialog's result is 0 from the start and also after a rejection, so this line notices an
    // acceptance, while the visibility check notices closing of either kind.
    EXPECT_EQ(dialog.result(), 0);
}

}  // namespace
