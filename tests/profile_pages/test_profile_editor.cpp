// The profile editor page through its container, against the recording console.
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <optional>
#include <ostream>

#include "model_table.h"
#include "profile_fixture.h"

namespace {

// Control names are assembled from these constants and Edit(), so a renamed control shows up as a
// null from Find rather than as a compile error.
const QString kCount = QStringLiteral("edit_TotalPoint");
const QString kList = QStringLiteral("list_Profile_No");

// Rows count from 1, as in the object names: Edit(3, "Air") gives "edit_Point3_Air". The first
// arg() fills %1 and the second fills %2.
QString Edit(int row, const char* column) {
    return QStringLiteral("edit_Point%1_%2").arg(row).arg(QLatin1String(column));
}

// Each test starts with the editor page shown. Tests act on the page through its widgets, feed
// station replies as bytes, and then compare the page, the station record and what the console
// recorded.
class ProfileEditor : public ProfilePageTest {
  protected:
    void SetUp() override { Show(StationPage::ProfileSet); }

    // Enters text by key events, so the field handles it as user input, which setText() would
    // bypass. The clear() comes first because keyClicks() adds to what the field already holds.
    // The ASSERT leaves only this helper, so a missing field fails the test but the caller goes
    // on.
    void Type(const QString& edit, const QString& text) {
        QLineEdit* field = Find<QLineEdit>(edit);
        ASSERT_NE(field, nullptr);
        field->clear();
        QTest::keyClicks(field, text);
    }
    // Fills TotalPoint and rows 1.. as typed; the rows after them are left as they are.
    void FillGrid(const QString& count, std::initializer_list<Point> points) {
        // The count and the number of points are independent: a test may type "2" and pass three
        // points, or pass none and fill the rows itself. Values are typed without padding, so 60
        // goes in as "60" although a refresh shows it as "060".
        Type(kCount, count);
        int row = 1;
        for (const Point& p : points) {
            Type(Edit(row, "Tempe"), QString::number(p.temp));
            Type(Edit(row, "Air"), QString::number(p.air));
            Type(Edit(row, "Time"), QString::number(p.time));
            ++row;
        }
    }
    // Sends a real press and release, which may also move the focus to the button. Tests that
    // check the focus call click() on the button instead.
    void Click(const char* name) {
        auto* b = Find<QPushButton>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Flattens each box to "kind:text:caption", for example "question:write profile?:warning", so
    // that one list comparison checks the wording, the number and the order of the boxes.
    QStringList Asked() const {
        QStringList out;
        for (const auto& a : console_.prompts.asked) {
            out << a.kind + u':' + a.text + u':' + a.caption;
        }
        return out;
    }
    // Gives an empty string when no widget has the focus, which matches no control name.
    QString Focused() const {
        QWidget* w = QApplication::focusWidget();
        return w != nullptr ? w->objectName() : QString();
    }
};

TEST_F(ProfileEditor, HasEveryControlWithItsText) {
    // Control number, object name, text ("" for an edit).
    const struct {
        int id;
        const char* name;
        const char* text;
    } controls[] = {
        {1072, "list_Profile_No", "1"},      {1073, "button_Read", "Read"},
        {1074, "button_Write", "Write"},     {1075, "button_Delete", "Delete"},
        {1106, "button_Preview", "Preview"}, {1118, "edit_TotalPoint", ""},
        {1119, "value_TotalTime", ""},       {1103, "label_Tempe", "Tempe"},
        {1104, "label_Air", "Air"},          {1105, "label_Time", "Time"},
        {1076, "edit_Point1_Tempe", ""},     {1077, "edit_Point1_Air", ""},
        {1078, "edit_Point1_Time", ""},      {1100, "edit_Point9_Tempe", ""},
        {1101, "edit_Point9_Air", ""},       {1102, "edit_Point9_Time", ""},
    };
    // As created, before any reply.
    ProfileConsole fresh;
    // This container is separate from the fixture's, which SetUp has already shown. The console
    // passed to it is declared first and is therefore destroyed after it.
    const auto created = MakeContainer(StationModel::Ri7640, fresh);
    CStationPage* page = created->Page(4);
    ASSERT_NE(page, nullptr);
    // Finds a control by its "controlId" property, so that the object name can be checked
    // independently. A widget without the property reads as 0, which is none of the numbers in the
    // table.
    const auto byId = [page](int id) -> QWidget* {
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (w->property("controlId").toInt() == id) {
                return w;
            }
        }
        return nullptr;
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        QWidget* w = byId(c.id);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), c.name);
        // The widget's class decides how its text is read: button and label text, edit content, or
        // the current entry of the list.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(b->text(), c.text);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->text(), c.text);
        } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
            EXPECT_EQ(e->text(), c.text);
        } else if (auto* list = qobject_cast<QComboBox*>(w)) {
            EXPECT_EQ(list->currentText(), c.text);
            // Entries are numbered from 1, so index 24 holds "25". Elsewhere in these tests, too,
            // the profile number is the list index plus 1.
            ASSERT_EQ(list->count(), 25);
            EXPECT_EQ(list->itemText(24), "25");
        }
    }
    // These captions are looked up by text alone, among all labels of the page, because the table
    // above gives no number for them.
    QStringList labels;
    for (QLabel* l : page->findChildren<QLabel*>()) {
        labels << l->text();
    }
    for (const char* text : {"Profile No.", "TotalPoint", "TotalTime", "1", "5", "9"}) {
        EXPECT_TRUE(labels.contains(QLatin1String(text))) << text;
    }
    auto* group = page->findChild<QGroupBox*>("group_Profile_Edit");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), "Profile Edit");
}

// Index 11 is profile 12, which a read sends as "CD2" plus two digits: "CD212". The first command
// comes from the choice in the list and the second from the button, each with its own timeout
// entry.
TEST_F(ProfileEditor, ReadAndAChoiceInTheListReadTheSelectedProfile) {
    Choose(kList, 11);
    Click("button_Read");
    EXPECT_EQ(console_.sent, (QStringList{"CD212", "CD212"}));
    EXPECT_EQ(console_.timeouts, (std::vector<int>{1, 1}));
}

TEST_F(ProfileEditor, EnterInTheNumberReadsTheSelectedProfile) {
    Choose(kList, 4);
    // Drops the read that the choice itself sent, so the two commands expected below come from the
    // two keys.
    console_.sent.clear();
    auto* list = Find<QWidget>(kList);
    ASSERT_NE(list, nullptr);
    // Qt reports the main Return key and the keypad's Enter as different keys, so each has to
    // trigger the read by itself.
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Enter);  // the keypad's Enter
    EXPECT_EQ(console_.sent, (QStringList{"CD205", "CD205"}));
    EXPECT_TRUE(console_.prompts.asked.empty());
}

TEST_F(ProfileEditor, ProfileReplyFillsTheGridAndSelectsItsNumber) {
    Type(Edit(3, "Tempe"), "999");  // overwritten by the refresh
    // A point is {time, temperature, air}. The two points here last 60 and 120 seconds, which
    // gives the total of 180 shown below.
    Feed(ProfileReply(5, {{60, 150, 50}, {120, 230, 60}}));

    EXPECT_EQ(Find<QComboBox>(kList)->currentIndex(), 4);
    EXPECT_EQ(TextOf(kCount), "2");
    EXPECT_EQ(TextOf("value_TotalTime"), "180 S");
    EXPECT_EQ(TextOf("label_Tempe"), "Tempe C");
    // Temperature and time are padded to three digits and air to two, so 60 seconds shows as
    // "060". Row 3 lies past the two points and goes to zeros, which also removes the typed 999.
    const QStringList row1{TextOf(Edit(1, "Tempe")), TextOf(Edit(1, "Air")),
                           TextOf(Edit(1, "Time"))};
    EXPECT_EQ(row1, (QStringList{"150", "50", "060"}));
    EXPECT_EQ(TextOf(Edit(2, "Time")), "120");
    const QStringList row3{TextOf(Edit(3, "Tempe")), TextOf(Edit(3, "Air")),
                           TextOf(Edit(3, "Time"))};
    EXPECT_EQ(row3, (QStringList{"000", "00", "000"}));
    // Refreshing the list's selection reads nothing.
    EXPECT_TRUE(console_.sent.isEmpty());

    // This reply carries no profile, only the Fahrenheit flag, and that is enough to change the
    // unit in the column heading.
    Feed(Positive("99", {}, kFahrenheit));
    EXPECT_EQ(TextOf("label_Tempe"), "Tempe F");
}

TEST_F(ProfileEditor, AProfileBeyondTheListLeavesNoEntryToWriteOrDelete) {
    Feed(ProfileReply(5, {{60, 150, 50}}));
    // Profile 30 has no entry in the list of 25, so the selection is cleared to -1 while the grid
    // still shows the profile's points. Feeding profile 5 first makes sure there is a selection to
    // clear.
    Feed(ProfileReply(30, {{90, 250, 70}}));
    EXPECT_EQ(Find<QComboBox>(kList)->currentIndex(), -1);
    EXPECT_EQ(TextOf(Edit(1, "Tempe")), "250");
    console_.Clear();

    Click("button_Write");
    Click("button_Delete");
    // Read adds neither a command nor a notice here: the two notices expected below belong to
    // Write and Delete.
    Click("button_Read");

    // Write and Delete say why they do nothing, without asking first.
    EXPECT_TRUE(Asked().isEmpty()) << Asked().join(u' ').toStdString();
    EXPECT_EQ(console_.notices, (std::vector<ProfileConsole::Notice>{{"no profile selected", 2},
                                                                     {"no profile selected", 2}}));
    EXPECT_TRUE(console_.sent.isEmpty()) << console_.sent.join(u' ').toStdString();
    // The temperature of profile 30 is still in the record, so the Delete without a selection has
    // not emptied it.
    EXPECT_EQ(Record().profileTemp[0], 250);
}

// An input the checks refuse, for Write (after its question) and Preview.
struct Refusal {
    const char* name;
    // Fed in a reply before typing. With kFahrenheit set, the temperature limits are the
    // Fahrenheit ones.
    uint8_t flagsB;
    // Typed as it stands, so it can be outside 1 to 9 and need not match the number of points.
    const char* count;
    std::vector<Point> points;
    const char* writeBox;  // "" when none
    bool previewBox;       // Preview shows the same box
    const char* focus;     // nullptr: the focus stays where it was
};

// GoogleTest finds this overload through the namespace of the parameter type, so it has to stay
// beside the struct. Failures then print the case name instead of the raw bytes.
void PrintTo(const Refusal& c, std::ostream* os) {
    *os << c.name;
}

// Nine points that differ only in the last time, giving a total of 800 + last. A last of 100 makes
// exactly 900, the largest total accepted, and 101 makes 901, which is refused.
std::vector<Point> NineOf100(int last) {
    std::vector<Point> p(9, Point{100, 200, 50});
    p.back().time = last;
    return p;
}

class ProfileEditorRefuses : public ProfileEditor, public ::testing::WithParamInterface<Refusal> {
  protected:
    // The reply comes first because it sets the unit by which the temperatures are judged. The
    // list gets the focus after the typing, so a refusal that moves no focus can be told from one
    // that does, and Clear() comes last so that only the button's effects are recorded.
    void Fill(const Refusal& c) {
        Feed(Positive("99", {}, c.flagsB));
        Type(kCount, QString::fromLatin1(c.count));
        int row = 1;
        for (const Point& p : c.points) {
            Type(Edit(row, "Tempe"), QString::number(p.temp));
            Type(Edit(row, "Air"), QString::number(p.air));
            Type(Edit(row, "Time"), QString::number(p.time));
            ++row;
        }
        Find<QComboBox>(kList)->setFocus();
        console_.Clear();
    }
    // A null focus means that the refusal leaves the focus where Fill() put it, on the list.
    QString Expected(const Refusal& c) const {
        return c.focus != nullptr ? QString::fromLatin1(c.focus) : kList;
    }
};

TEST_P(ProfileEditorRefuses, WriteAsksThenRefusesWithoutSending) {
    const Refusal& c = GetParam();
    Fill(c);
    // A copy of the whole record, taken before the click, so that later changes to the live record
    // show up in the comparison.
    const StationRecord before = Record();
    // click() sends no mouse event, so the button does not take the focus from the list. Any
    // change of focus comes from the page's own check.
    Find<QPushButton>("button_Write")->click();

    // The question comes before the checks, so it is expected even for input that is then refused.
    // Cases with an empty writeBox get no second box and are refused by the move of focus alone.
    QStringList boxes{"question:write profile?:warning"};
    if (*c.writeBox != '\0') {
        boxes << QStringLiteral("message:%1:ZR_Tool").arg(QLatin1String(c.writeBox));
    }
    EXPECT_EQ(Asked(), boxes);
    EXPECT_EQ(Focused(), Expected(c));
    EXPECT_TRUE(console_.sent.isEmpty());
    EXPECT_EQ(Record().profilePointCount, before.profilePointCount);
    EXPECT_EQ(Record().profileTime, before.profileTime);
}

TEST_P(ProfileEditorRefuses, PreviewRefusesWithoutDrawing) {
    const Refusal& c = GetParam();
    Fill(c);
    // The number of series drawn so far. An equal number after the click shows that Preview gave
    // up before it drew anything.
    const int drawn = console_.curve.seriesDrawCount();
    Find<QPushButton>("button_Preview")->click();

    QStringList boxes;
    // Preview asks no question, so there is at most one box. For a bad TotalPoint it shows none,
    // although Write does, but the focus still moves to the field.
    if (c.previewBox) {
        boxes << QStringLiteral("message:%1:ZR_Tool").arg(QLatin1String(c.writeBox));
    }
    EXPECT_EQ(Asked(), boxes);
    EXPECT_EQ(Focused(), Expected(c));
    EXPECT_EQ(console_.curve.seriesDrawCount(), drawn);
    EXPECT_EQ(TextOf("value_TotalTime"), "000 S");
    EXPECT_TRUE(console_.sent.isEmpty());
}

// Zero is allowed in both units. The other limits are the same temperatures: 100 C is 212 F, and
// 480 C is 896 F.
const char* const kTempBox = "input error [0,100-480C]or[0,212-896F]";

// Most values lie just outside a limit: 99 and 481 C, 211 and 897 F, air 24 and 100, time 901.
// Where the bad value is in row 2, row 1 is valid, so the focus must land on the failing row and
// not simply on the first. In Total901 every single time is valid and only the sum fails, so no
// field is singled out.
INSTANTIATE_TEST_SUITE_P(
    Grid, ProfileEditorRefuses,
    ::testing::Values(
        Refusal{"TotalPoint0", 0, "0", {}, "input error [1-9]", false, "edit_TotalPoint"},
        Refusal{"TotalPoint10", 0, "10", {}, "input error [1-9]", false, "edit_TotalPoint"},
        Refusal{"Celsius99",
                0,
                "2",
                {{10, 200, 50}, {10, 99, 50}},
                kTempBox,
                true,
                "edit_Point2_Tempe"},
        Refusal{"Celsius481", 0, "1", {{10, 481, 50}}, kTempBox, true, "edit_Point1_Tempe"},
        Refusal{"Fahrenheit211",
                kFahrenheit,
                "1",
                {{10, 211, 50}},
                kTempBox,
                true,
                "edit_Point1_Tempe"},
        Refusal{"Fahrenheit897",
                kFahrenheit,
                "1",
                {{10, 897, 50}},
                kTempBox,
                true,
                "edit_Point1_Tempe"},
        Refusal{"Air24", 0, "1", {{10, 200, 24}}, "input error [25-99]", true, "edit_Point1_Air"},
        Refusal{"Air100",
                0,
                "2",
                {{10, 200, 50}, {10, 200, 100}},
                "input error [25-99]",
                true,
                "edit_Point2_Air"},
        Refusal{"Time901", 0, "1", {{901, 200, 50}}, "", false, "edit_Point1_Time"},
        Refusal{
            "TimeNegative", 0, "2", {{10, 200, 50}, {-1, 200, 50}}, "", false, "edit_Point2_Time"},
        Refusal{"Total901", 0, "9", NineOf100(101), "total time overflow! [900S]", true, nullptr},
        // The temperature is checked before the air flow of the same point.
        Refusal{"TemperatureFirst", 0, "1", {{901, 50, 10}}, kTempBox, true, "edit_Point1_Tempe"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs the checks take, and the write they make.
struct Accepted {
    const char* name;
    uint8_t flagsB;
    int number;
    const char* count;
    std::vector<Point> points;
    // The layout is "CE1", two digits for the profile, one for the count, then nine points of
    // eight digits: time (3), temperature (3), air (2). The point {30, 200, 80} becomes
    // "03020080". The length is fixed at 3 + 2 + 1 + 9 * 8 = 78.
    QString command;
    int total;
};

void PrintTo(const Accepted& c, std::ostream* os) {
    *os << c.name;
}

class ProfileEditorWrites : public ProfileEditor, public ::testing::WithParamInterface<Accepted> {};

TEST_P(ProfileEditorWrites, SendsTheWriteAndStoresItWhenTheStationAccepts) {
    const Accepted& c = GetParam();
    // Gives the record a known profile of one 40-second point, which differs from every case
    // below, and sets the unit. The checks before the answer rely on these values.
    Feed(ProfileReply(c.number, {{40, 120, 30}}, c.flagsB));
    FillGrid(QString::fromLatin1(c.count), {});
    for (size_t k = 0; k < c.points.size(); ++k) {
        const int row = static_cast<int>(k) + 1;
        Type(Edit(row, "Tempe"), QString::number(c.points[k].temp));
        Type(Edit(row, "Air"), QString::number(c.points[k].air));
        Type(Edit(row, "Time"), QString::number(c.points[k].time));
    }
    // Setting the index from code does not emit activated(), the signal of a user's choice. It
    // makes sure that the write goes to the intended number.
    Find<QComboBox>(kList)->setCurrentIndex(c.number - 1);
    console_.Clear();

    Click("button_Write");

    ASSERT_EQ(console_.sent, QStringList{c.command});
    EXPECT_EQ(c.command.size(), 78);
    EXPECT_EQ(console_.timeouts, std::vector<int>{1});
    EXPECT_EQ(Asked(), QStringList{"question:write profile?:warning"});
    // Until the station answers, the record holds what it last reported.
    EXPECT_EQ(Record().profilePointCount, 1);
    EXPECT_EQ(Record().profileTotalTime, 40);
    EXPECT_EQ(Record().profileTemp[0], 120);

    // The positive answer to the write is what moves the sent points into the record.
    Feed(Positive("E1"));
    const int n = static_cast<int>(c.points.size());
    EXPECT_EQ(Record().profilePointCount, n);
    EXPECT_EQ(Record().profileTotalTime, c.total);
    // All nine slots are checked, because those past the written count have to become zero and not
    // keep older values.
    for (int k = 0; k < 9; ++k) {
        const Point want = k < n ? c.points[static_cast<size_t>(k)] : Point{0, 0, 0};
        EXPECT_EQ(Record().profileTime[k], want.time) << k;
        EXPECT_EQ(Record().profileTemp[k], want.temp) << k;
        EXPECT_EQ(Record().profileAir[k], want.air) << k;
    }
    // The reply's refresh shows what was written.
    EXPECT_EQ(TextOf(kCount), QString::number(n));
    EXPECT_EQ(TextOf("value_TotalTime"), QString::asprintf("%03d S", c.total));
}

// A point takes eight digits, so the filler for seven unused points is 56 zeros.
QString Zeros(int points) {
    return QString(8 * points, u'0');
}

// These values sit on the limits that the refusal cases step over: temperatures 0, 480 C, 212 F
// and 896 F, air 25 and 99, and a total of exactly 900. Profiles 25 and 5 show the two-digit
// number: "CE1251" is profile 25 with one point, "CE1052" is profile 5 with two.
INSTANTIATE_TEST_SUITE_P(Grid, ProfileEditorWrites,
                         ::testing::Values(Accepted{"Profile25OnePoint",
                                                    0,
                                                    25,
                                                    "1",
                                                    {{30, 200, 80}},
                                                    "CE1251"
                                                    "03020080" +
                                                        Zeros(8),
                                                    30},
                                           Accepted{"Profile5TwoPoints",
                                                    0,
                                                    5,
                                                    "2",
                                                    {{60, 150, 50}, {120, 230, 60}},
                                                    "CE1052"
                                                    "06015050"
                                                    "12023060" +
                                                        Zeros(7),
                                                    180},
                                           Accepted{"TemperatureZero",
                                                    0,
                                                    1,
                                                    "2",
                                                    {{10, 0, 25}, {20, 480, 99}},
                                                    "CE1012"
                                                    "01000025"
                                                    "02048099" +
                                                        Zeros(7),
                                                    30},
                                           Accepted{"Fahrenheit212And896",
                                                    kFahrenheit,
                                                    2,
                                                    "2",
                                                    {{10, 212, 50}, {10, 896, 50}},
                                                    "CE1022"
                                                    "01021250"
                                                    "01089650" +
                                                        Zeros(7),
                                                    20},
                                           Accepted{"NinePointsOf100", 0, 9, "9", NineOf100(100),
                                                    "CE1099" + QString("10020050").repeated(9),
                                                    900}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProfileEditor, CancelledWriteAndDeleteSendNothing) {
    FillGrid("1", {{30, 200, 80}});
    // Neither action could produce a count of 4: the write would store 1 and the delete 0. A 4 at
    // the end therefore shows that the record was left alone.
    Record().profilePointCount = 4;
    console_.prompts.answer = IPrompts::Answer::Cancel;
    Click("button_Write");
    Click("button_Delete");
    EXPECT_EQ(Asked(),
              (QStringList{"question:write profile?:warning", "question:delete profile?:warning"}));
    EXPECT_TRUE(console_.sent.isEmpty());
    EXPECT_EQ(Record().profilePointCount, 4);
}

TEST_F(ProfileEditor, DeleteEmptiesTheRecordAndTheGridWhenTheStationAccepts) {
    Feed(ProfileReply(3, {{60, 150, 50}, {120, 230, 60}}));
    ASSERT_EQ(Find<QComboBox>(kList)->currentIndex(), 2);
    console_.Clear();

    Click("button_Delete");

    EXPECT_EQ(Asked(), QStringList{"question:delete profile?:warning"});
    // A delete is sent as a write with a count of 0 and nine zero points: "CE1", "03", "0", then
    // 72 zeros.
    EXPECT_EQ(console_.sent, QStringList{"CE1030" + QString(72, u'0')});
    EXPECT_EQ(console_.timeouts, std::vector<int>{1});
    EXPECT_EQ(Record().profilePointCount, 2) << "nothing is known before the reply";
    EXPECT_EQ(Record().profileTemp[1], 230);

    // Only this answer empties the record. The refresh that follows shows the empty profile, with
    // all nine rows at zero.
    Feed(Positive("E1"));
    EXPECT_EQ(Record().profilePointCount, 0);
    EXPECT_EQ(Record().profileTotalTime, 0);
    EXPECT_EQ(Record().profileTemp[1], 0);
    EXPECT_EQ(Record().profileAir[0], 0);
    EXPECT_EQ(TextOf(kCount), "0");
    EXPECT_EQ(TextOf("value_TotalTime"), "000 S");
    for (int row = 1; row <= 9; ++row) {
        EXPECT_EQ(TextOf(Edit(row, "Tempe")), "000");
        EXPECT_EQ(TextOf(Edit(row, "Air")), "00");
        EXPECT_EQ(TextOf(Edit(row, "Time")), "000");
    }
}

TEST_F(ProfileEditor, RowsAfterTotalPointAreNeitherCheckedNorSentAndBecomeZeros) {
    Feed(ProfileReply(4, {{10, 150, 50}}));
    // Rows 3 and 9 hold values the checks would refuse; TotalPoint says 2.
    FillGrid("2", {{60, 150, 50}, {120, 230, 60}, {901, 999, 5}});
    Type(Edit(9, "Tempe"), "300");
    Type(Edit(9, "Air"), "70");
    Type(Edit(9, "Time"), "100");
    console_.Clear();

    Click("button_Write");
    // Rows 3 and 9 go out as zeros whatever they hold. The 901 in row 3 does not count toward the
    // total either, which stays at 60 + 120 = 180.
    ASSERT_EQ(console_.sent, QStringList{"CE1042"
                                         "06015050"
                                         "12023060" +
                                         Zeros(7)});
    EXPECT_EQ(Asked(), QStringList{"question:write profile?:warning"});

    Feed(Positive("E1"));
    EXPECT_EQ(Record().profileTotalTime, 180);
    // After the answer, the values typed in the unused rows are gone from the page too, so the
    // grid and the record agree.
    for (int row = 3; row <= 9; ++row) {
        const auto k = static_cast<size_t>(row - 1);
        EXPECT_EQ(Record().profileTime[k], 0) << row;
        EXPECT_EQ(Record().profileTemp[k], 0) << row;
        EXPECT_EQ(Record().profileAir[k], 0) << row;
        EXPECT_EQ(TextOf(Edit(row, "Tempe")), "000") << row;
        EXPECT_EQ(TextOf(Edit(row, "Air")), "00") << row;
        EXPECT_EQ(TextOf(Edit(row, "Time")), "000") << row;
    }
}

// A read of profile 7 that gets no answer leaves the record with profile 6. A write to 7 that
// the station accepts makes 7 the record's profile: the list stays on 7, and the next Delete
// goes to 7, not to the 6 read before.
TEST_F(ProfileEditor, AnAcceptedWriteAfterAFailedReadKeepsTheNumberWritten) {
    Feed(ProfileReply(6, {{60, 150, 50}}));
    auto* list = Find<QComboBox>(kList);
    ASSERT_EQ(list->currentIndex(), 5);
    console_.Clear();
    // setCurrentIndex() alone does not emit activated(), which is what a user's choice sends, so
    // the signal is emitted by hand to start the read of profile 7.
    list->setCurrentIndex(6);
    emit list->activated(6);
    ASSERT_EQ(console_.sent, QStringList{"CD207"});
    // The read fails while the record still holds profile 6. The refresh must not pull the list
    // back to index 5, or the next write would go to the wrong profile.
    container_->OnReplyError();
    EXPECT_EQ(list->currentIndex(), 6);

    FillGrid("1", {{30, 300, 80}});
    console_.Clear();
    Click("button_Write");
    ASSERT_EQ(console_.sent.size(), 1);
    // Profile 07 with a count of 1: the number comes from the list, not from the record, which
    // still says 6.
    EXPECT_TRUE(console_.sent[0].startsWith("CE1071")) << console_.sent[0].toStdString();
    Feed(Positive("E1"));
    EXPECT_EQ(Record().profileNumber, 7);
    EXPECT_EQ(list->currentIndex(), 6);
    EXPECT_EQ(TextOf(Edit(1, "Tempe")), "300");

    console_.Clear();
    Click("button_Delete");
    // The number is 07 again, now that the accepted write has made 7 the record's profile.
    EXPECT_EQ(console_.sent, QStringList{"CE1070" + QString(72, u'0')});
}

// A write or delete the station does not store, and what the page shows afterwards.
enum class Ending { Refused, TimedOut, ReplyError, PortClosed };

struct Unstored {
    const char* name;
    bool remove;  // Delete, else Write
    Ending ending;
    // The exact notices expected on the console. An empty list means that none may appear.
    std::vector<ProfileConsole::Notice> notices;
    bool gridShowsStation;   // else the grid keeps what was typed
    bool laterAcceptStores;  // a positive reply after it still stores the write
};

void PrintTo(const Unstored& c, std::ostream* os) {
    *os << c.name;
}

class ProfileEditorUnstored : public ProfileEditor, public ::testing::WithParamInterface<Unstored> {
  protected:
    // Brings the pending write or delete to its end by the calls and bytes that the page's
    // container would receive.
    void End(Ending ending) {
        switch (ending) {
            case Ending::Refused:
                // A refusal of the E1 command. Its error code 04 leads to the notice in
                // kOutOfRange.
                Feed({0x01, 'N', 'E', '1', '0', '4'});
                break;
            case Ending::TimedOut:  // the console then closes the connection
                container_->OnLinkLost();
                container_->OnPortStateChanged(0);
                break;
            case Ending::ReplyError:
                container_->OnReplyError();
                break;
            // Nothing to do here: the test closes the port before the click, so the command has
            // already failed.
            case Ending::PortClosed:
                break;
        }
    }
};

TEST_P(ProfileEditorUnstored, TheRecordKeepsTheStationsProfile) {
    const Unstored& c = GetParam();
    Feed(ProfileReply(6, {{60, 150, 50}, {120, 230, 60}}));
    FillGrid("1", {{30, 300, 80}});
    // Has to be set before the click, since the port's state at the moment of sending decides this
    // case. The recording console lists the command even when the port is closed, so the check for
    // one sent command holds for every ending.
    console_.open = c.ending != Ending::PortClosed;
    console_.Clear();

    Click(c.remove ? "button_Delete" : "button_Write");
    ASSERT_EQ(console_.sent.size(), 1);
    End(c.ending);

    EXPECT_EQ(console_.notices, c.notices);
    EXPECT_EQ(Record().profilePointCount, 2);
    EXPECT_EQ(Record().profileTotalTime, 180);
    // The remaining seven elements of the array are zero-initialised, so this also checks that the
    // unused points are still empty.
    EXPECT_EQ(Record().profileTemp, (std::array<int, 9>{150, 230}));
    EXPECT_EQ(Record().profileTime, (std::array<int, 9>{60, 120}));
    EXPECT_EQ(Find<QComboBox>(kList)->currentIndex(), 5);
    if (c.gridShowsStation) {
        EXPECT_EQ(TextOf(kCount), "2");
        EXPECT_EQ(TextOf("value_TotalTime"), "180 S");
        EXPECT_EQ(TextOf(Edit(1, "Tempe")), "150");
        EXPECT_EQ(TextOf(Edit(1, "Time")), "060");
        EXPECT_EQ(TextOf(Edit(2, "Air")), "60");
    } else {
        EXPECT_EQ(TextOf(kCount), "1");
        EXPECT_EQ(TextOf(Edit(1, "Tempe")), "300");
    }

    // A positive reply afterwards stores the write only while its answer may still come.
    Feed(Positive("E1"));
    // Had it been stored, a delete would leave 0 points and the typed write 1. The station's
    // profile has 2, so the three outcomes can be told apart.
    const int stored = c.remove ? 0 : 1;
    EXPECT_EQ(Record().profilePointCount, c.laterAcceptStores ? stored : 2);
}

const std::vector<ProfileConsole::Notice> kOutOfRange{{"command's data not in range", 5}};

INSTANTIATE_TEST_SUITE_P(
    Endings, ProfileEditorUnstored,
    ::testing::Values(
        // Refused: the grid keeps what was typed, to be corrected and sent again.
        Unstored{"WriteRefused", false, Ending::Refused, kOutOfRange, false, false},
        Unstored{"DeleteRefused", true, Ending::Refused, kOutOfRange, false, false},
        Unstored{"WriteTimedOut", false, Ending::TimedOut, {}, true, false},
        Unstored{"DeleteTimedOut", true, Ending::TimedOut, {}, true, false},
        // A failed reply may be an earlier request's; the write's own answer may follow.
        Unstored{"WriteReplyError", false, Ending::ReplyError, {}, true, true},
        // Nothing reached the station: the typed grid stays for another try.
        Unstored{"WritePortClosed", false, Ending::PortClosed, {}, false, false},
        Unstored{"DeletePortClosed", true, Ending::PortClosed, {}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A profile of 300 s, from the station's reply or previewed from the grid: the time axis
// runs 0 .. 300 and the profile is red from (0 s, 100) on.
class ProfileEditorCurve : public ProfileEditor, public ::testing::WithParamInterface<bool> {};

TEST_P(ProfileEditorCurve, RescalesTheTimeAxisToTheTotalAndDrawsInRed) {
    // True takes the curve from the typed grid through Preview, false from a station reply. Both
    // hold the same two points, so all the checks after this branch are shared.
    if (GetParam()) {
        FillGrid("2", {{100, 200, 50}, {200, 300, 60}});
        Click("button_Preview");
        EXPECT_TRUE(console_.sent.isEmpty());
        EXPECT_EQ(Record().profileTotalTime, 0);  // the record stays the station's
    } else {
        Feed(ProfileReply(6, {{100, 200, 50}, {200, 300, 60}}));
    }
    EXPECT_EQ(TextOf("value_TotalTime"), "300 S");
    const CurveSurface& curve = console_.curve;
    EXPECT_EQ(curve.timeSpan(), 300);
    QStringList timeLabels;
    // The surface returns the labels of both axes together. Those of the time axis are recognised
    // by their position, 5 pixels below the grid.
    for (const CurveSurface::GridLabel& label : curve.GridLabels()) {
        if (label.topLeft.y() == curve.gridBottom() + 5) {
            timeLabels << label.text;
        }
    }
    EXPECT_EQ(timeLabels, (QStringList{"0", "30", "60", "90", "120", "150", "180", "210", "240",
                                       "270", "300", " Sec"}));
    const QImage& image = curve.image();
    const QRgb red = qRgb(255, 0, 0);
    // (0 s, 100) -> (50, 350); (100 s, 200) -> (183, 270); (300 s, 300) -> (450, 190).
    EXPECT_EQ(image.pixel(50, 350), red);
    EXPECT_EQ(image.pixel(183, 270), red);
    EXPECT_EQ(image.pixel(450, 190), red);
    // This is where time 0 at temperature 0 would be. The curve starts at 100 degrees, so no line
    // may rise from the axis.
    EXPECT_NE(image.pixel(50, 430), red);  // not from 0
}

INSTANTIATE_TEST_SUITE_P(Sources, ProfileEditorCurve, ::testing::Values(false, true),
                         [](const auto& info) {
                             return std::string(info.param ? "Preview" : "ProfileReply");
                         });

TEST_F(ProfileEditor, PreviewOfATotalOfZeroKeepsTheScale) {
    // Zero is a valid temperature and a time of 0 passes the checks, so Preview does draw. With a
    // total of 0 there is no span to scale to, and the axis stays at 100.
    FillGrid("1", {{0, 0, 50}});
    Click("button_Preview");
    EXPECT_EQ(console_.curve.timeSpan(), 100);
    EXPECT_EQ(TextOf("value_TotalTime"), "000 S");
    EXPECT_GT(console_.curve.seriesDrawCount(), 0);
    EXPECT_TRUE(console_.notices.empty());
}

// Profile replies the curve cannot show.
struct Unusable {
    const char* name;
    std::vector<uint8_t> reply;
    const char* notice;
    bool wiped;         // the grid is redrawn empty; else the curve stays as it was
    const char* count;  // TotalPoint after the refresh
};

void PrintTo(const Unusable& c, std::ostream* os) {
    *os << c.name;
}

class ProfileEditorUnusable : public ProfileEditor,
                              public ::testing::WithParamInterface<Unusable> {};

TEST_P(ProfileEditorUnusable, ShowsTheNoticeAndAnEmptyCurve) {
    const Unusable& c = GetParam();
    // Draws a valid curve first, because an empty image at the end proves a wipe only if there was
    // red in it before.
    FillGrid("1", {{200, 300, 50}});
    Click("button_Preview");  // something red to wipe
    console_.Clear();
    Feed(c.reply);
    EXPECT_EQ(console_.notices, (std::vector<ProfileConsole::Notice>{{c.notice, 5}}));
    QImage image = console_.curve.image();
    int red = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Counts the pure red pixels of the whole image. Only zero or not zero matters, since
            // a curve left in place may cover any number of pixels.
            red += image.pixel(x, y) == qRgb(255, 0, 0) ? 1 : 0;
        }
    }
    EXPECT_EQ(red == 0, c.wiped) << red;
    EXPECT_EQ(TextOf(kCount), c.count);
}

// A reply for profile 4 with two points and a total of 901, one second over the limit. The data
// ends after the total, with no point values behind it.
std::vector<uint8_t> OverLongProfile() {
    std::vector<uint8_t> d{'0', '4', 2};
    PutWord(d, 901);
    return Positive("D2", d);
}

// An empty profile wipes the curve, while one that is too long leaves the previewed curve
// standing. In both cases the grid's count follows the reply: "0" and "2".
INSTANTIATE_TEST_SUITE_P(Replies, ProfileEditorUnusable,
                         ::testing::Values(Unusable{"NoPoints", ProfileReply(4, {}),
                                                    "profile is null ", true, "0"},
                                           Unusable{"Over900", OverLongProfile(),
                                                    "set xy error time >900 s ", false, "2"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
