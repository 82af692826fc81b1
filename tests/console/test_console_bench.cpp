// What a user at the bench sees and types: failures told in the message line, read-outs that
// stop looking live, the keyboard, the port list and the connection check.
#include <gtest/gtest.h>

#include <QApplication>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <map>

#include "console_rig.h"
#include "recorder.h"
#include "serial_port_list.h"
#include "station_container.h"
#include "station_page.h"

namespace {

using namespace std::chrono_literals;

// Read afresh on each call, so a wait that polls it sees text that arrives later.
QString MessageLine(CZR_ToolDlg& console) {
    return console.controls().message->toPlainText();
}

// The value texts of a page: those a station reply fills.
QList<QLabel*> Readouts(QWidget& page) {
    // Filters on the object name, so captions and other labels of the page are left out. The
    // pointers stay usable for as long as the page keeps its labels, which lets a test gather them
    // once and compare them over time.
    QList<QLabel*> out;
    for (QLabel* label : page.findChildren<QLabel*>()) {
        if (label->objectName().startsWith(QLatin1String("value_"))) {
            out << label;
        }
    }
    return out;
}

// True for an empty list, so a caller that needs proof checks first that there are labels.
// AllEnabled(x, false) is stricter than !AllEnabled(x, true): one live label among grey ones makes
// both calls return false.
bool AllEnabled(const QList<QLabel*>& labels, bool enabled) {
    return std::all_of(labels.begin(), labels.end(),
                       [enabled](QLabel* l) { return l->isEnabled() == enabled; });
}

TEST(ConsoleBench, RecordingIntoAFolderThatCannotBeWrittenIsToldWhenSaveIsTicked) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    // A regular file stands where the folder should be, so no file can be created beneath it,
    // whatever rights the user running the test has.
    const QString plain = rig.folder() + QStringLiteral("/plain");
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    c.folder->setText(plain);
    c.save->click();
    ASSERT_TRUE(console.recorder().recording());
    EXPECT_TRUE(c.save->isChecked()) << "the recording is on, and says it cannot write";
    // Ends after the colon, since the reason that follows is worded by the system; only the start
    // of the message is compared. The path is asked of the recorder once the click has started it.
    const QString expected =
        QStringLiteral("recording: cannot write %1: ").arg(console.recorder().csvPath());
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return MessageLine(console).startsWith(expected); }))
        << MessageLine(console).toStdString();
}

TEST(ConsoleBench, ReadoutsGreyAfterALinkFailureAndLiveAgainWithFreshValues) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ASSERT_TRUE(rig.Open());
    CStationContainer* container = console.container(0);
    const QList<QLabel*> readouts = Readouts(*container->Page(0));
    ASSERT_FALSE(readouts.isEmpty());
    // Waits for text as well as for the enabled state, so the texts saved next hold at least one
    // real value.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] {
        return AllEnabled(readouts, true) && !readouts.front()->text().isEmpty();
    })) << "the first status reply makes them live";
    QStringList before;
    for (QLabel* label : readouts) {
        before << label->text();
    }

    rig.DropLine();
    // Losing the line is noticed some time after the drop, so this wait has its own limit of 8
    // seconds. The greying is then checked with no further wait: it must be done by the time the
    // console counts as closed.
    ASSERT_TRUE(ConsoleRig::WaitFor([&] { return !console.IsOpen(); }, 8s));
    EXPECT_TRUE(AllEnabled(readouts, false));
    QStringList after;
    for (QLabel* label : readouts) {
        after << label->text();
    }
    EXPECT_EQ(after, before) << "the texts stay as they were";
    // isHidden() reads the button's own flag. This test does not show the console, and isVisible()
    // is false for every child of a window that is not shown.
    EXPECT_FALSE(console.findChild<QPushButton*>("Check connection")->isHidden())
        << "a failure that closed the connection offers the check";

    ASSERT_TRUE(rig.RestoreLine());
    ASSERT_TRUE(rig.Open());
    EXPECT_TRUE(console.findChild<QPushButton*>("Check connection")->isHidden());
    // Opening alone is not enough to make the values live, hence a wait here where the hidden
    // button above is checked at once.
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return AllEnabled(readouts, true); }));
}

TEST(ConsoleBench, ReadoutsOfTheModelSwitchedToAreGreyUntilItIsRead) {
    ConsoleRig rig(7640);
    CZR_ToolDlg& console = rig.console();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    const QList<QLabel*> readouts = Readouts(*console.container(1)->Page(0));
    // Establishes that these labels were live on the first connection; without it the last check
    // could pass on labels that had been grey throughout.
    ASSERT_TRUE(AllEnabled(readouts, true));
    console.OnOpenClose();
    ASSERT_FALSE(console.IsOpen());

    ConsoleControls& c = console.controls();
    c.model->setCurrentIndex(0);
    // Called directly after setCurrentIndex(), so the step does not depend on which combo box
    // signal the handler is wired to: a change made from code does not emit activated(), as a
    // user's pick does.
    console.OnModelChange();
    EXPECT_TRUE(AllEnabled(Readouts(*console.container(0)->Page(0)), false));
    c.model->setCurrentIndex(1);
    console.OnModelChange();
    EXPECT_TRUE(AllEnabled(readouts, false)) << "last read on an earlier connection";
}

TEST(ConsoleBench, EnterInSetTempePressesItsSet) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    auto* edit = console.container(0)->findChild<QLineEdit*>("edit_Channel1_SetTempe");
    ASSERT_NE(edit, nullptr);
    console.show();
    console.activateWindow();
    // setFocus() gives real keyboard focus only in an active window, so the order is show,
    // activate, wait, then focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
    edit->setFocus();
    edit->setText(QStringLiteral("300"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(ConsoleRig::WaitFor([&] {
        const auto commands = rig.Commands();
        // The typed 300 appears at the end of the command, "C51300". The whole list is searched,
        // so other commands sent before or after it do not matter.
        return std::find(commands.begin(), commands.end(), "C51300") != commands.end();
    }));
}

// Every "Set" of every page is pressed by Enter in one of its page's fields, and Enter in a field
// presses one "Set" at most.
TEST(ConsoleBench, EverySetOfEveryPageHasAFieldWhoseEnterPressesIt) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    // The connection stays closed throughout: clicks of the buttons are counted, not commands
    // reaching a station.
    size_t sets = 0;
    for (int model = 0; model < 4; ++model) {
        CStationContainer* container = console.container(model);
        for (int index = 0; index < container->PageCount(); ++index) {
            CStationPage* page = container->Page(index);
            std::map<QPushButton*, int> pressed;
            for (QPushButton* button : page->findChildren<QPushButton*>()) {
                if (button->text() == QLatin1String("Set")) {
                    // Entered with 0 up front, so a button that no field presses is still in the
                    // map and fails the last loop instead of being missed.
                    pressed[button] = 0;
                    QObject::connect(button, &QPushButton::clicked, page,
                                     [&pressed, button] { ++pressed[button]; });
                }
            }
            for (QLineEdit* field : page->findChildren<QLineEdit*>()) {
                // The totals before and after one Enter show how many buttons it pressed. With
                // counts 1 and 0, an Enter that presses the second takes the total from 1 to 2, a
                // difference of 1; pressing both would give 2 and fail. A field that belongs to no
                // "Set" gives 0, which is allowed.
                int before = 0;
                for (const auto& entry : pressed) {
                    before += entry.second;
                }
                QTest::keyClick(field, Qt::Key_Return);
                int after = 0;
                for (const auto& entry : pressed) {
                    after += entry.second;
                }
                EXPECT_LE(after - before, 1) << field->objectName().toStdString();
            }
            sets += pressed.size();
            for (const auto& [button, count] : pressed) {
                // At least 1 and not exactly 1, because several fields may share one "Set".
                EXPECT_GE(count, 1) << model << " " << page->objectName().toStdString() << " "
                                    << button->objectName().toStdString();
            }
        }
    }
    // Keeps the test from passing on nothing, should the search by caption stop finding buttons.
    EXPECT_GE(sets, 20u) << "the operation and parameter pages of four models";
    rig.prompts().asked.clear();
}

TEST(ConsoleBench, RefusedInputReturnsFocusWithItsTextSelected) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ASSERT_TRUE(rig.Open());
    rig.Settle();
    console.show();
    console.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
    auto* edit = console.container(0)->findChild<QLineEdit*>("edit_Channel1_SetTempe");
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText(QStringLiteral("abc"));
    // Starts with no selection, so the one found at the end comes from the refusal.
    edit->deselect();
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_FALSE(rig.prompts().Messages().isEmpty()) << "the range is refused in a box";
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), "abc") << "typing replaces it";
}

TEST(ConsoleBench, EnterInThePortFieldOpensAndCtrlOCloses) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    console.show();
    console.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
    c.port->setCurrentIndex(0);
    c.port->setFocus();
    QTest::keyClick(c.port->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(console.IsOpen());
    EXPECT_EQ(c.port->count(), console.controls().port->count()) << "nothing inserted";
    QTest::keyClick(c.port->lineEdit(), Qt::Key_Return);
    // A second Enter must not act as a toggle and close the connection; Ctrl+O below does toggle.
    EXPECT_TRUE(console.IsOpen()) << "Enter opens only";

    QTest::keyClick(&console, Qt::Key_O, Qt::ControlModifier);
    EXPECT_FALSE(console.IsOpen());
    QTest::keyClick(&console, Qt::Key_O, Qt::ControlModifier);
    EXPECT_TRUE(console.IsOpen());
}

TEST(ConsoleBench, ToolbarIsReachedByTabAndEachPageByItsShortcut) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    console.show();
    console.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&console));
    CStationContainer* container = console.container(0);
    QList<QToolButton*> toolbar;
    for (QToolButton* b : container->findChildren<QToolButton*>()) {
        if (b->objectName().startsWith(QLatin1String("button_"))) {
            toolbar << b;
        }
    }
    ASSERT_EQ(toolbar.size(), container->PageCount());

    console.controls().model->setFocus();
    bool reached = false;
    // The Tab order is a ring, so the count of 80 ends the search if the toolbar is not part of
    // it. Each key goes to the widget that has the focus at that moment, as the previous Tab moved
    // it.
    for (int i = 0; i < 80 && !reached; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached = toolbar.contains(qobject_cast<QToolButton*>(QApplication::focusWidget()));
    }
    ASSERT_TRUE(reached) << "Tab never reached the page toolbar";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);

    // Runs from the last page down, so with several pages the first one is checked after another
    // was shown and cannot pass just by being there already. The digit keys have consecutive
    // codes: page 2 gives Key_3.
    for (int page = container->PageCount() - 1; page >= 0; --page) {
        QTest::keyClick(&console, static_cast<Qt::Key>(Qt::Key_1 + page), Qt::ControlModifier);
        EXPECT_EQ(container->State().shownPage, page) << "Ctrl+" << page + 1;
    }
}

TEST(ConsoleBench, PortListFollowsAdaptersAndKeepsTheUsersEntry) {
    QComboBox list;
    list.setEditable(true);
    RefillPortList(list, {{"simulated", "/dev/pts/9"}, {"/dev/ttyUSB0", "/dev/ttyUSB0"}});
    ASSERT_EQ(list.currentText(), "simulated") << "the first fill selects the first port";

    list.setCurrentIndex(1);
    // The adapter's caption changes while its path stays "/dev/ttyUSB0", so the selection has to
    // be matched by the path held as item data, not by the text.
    RefillPortList(list, {{"/dev/ttyS0", "/dev/ttyS0"}, {"/dev/ttyUSB0 (FT232R)", "/dev/ttyUSB0"}});
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.currentIndex(), 1) << "the selected adapter stays selected";
    EXPECT_EQ(list.currentData().toString(), "/dev/ttyUSB0");

    RefillPortList(list, {{"/dev/ttyS0", "/dev/ttyS0"}});
    EXPECT_EQ(list.currentText(), "/dev/ttyUSB0 (FT232R)") << "unplugged: the entry stays";
    // The text remains in the edit field only; with index -1 no item is selected, so currentData()
    // has no path to give.
    EXPECT_EQ(list.currentIndex(), -1);

    list.setEditText("/dev/ttyACM3");
    RefillPortList(list, {{"/dev/ttyS0", "/dev/ttyS0"}, {"/dev/ttyACM3", "/dev/ttyACM3"}});
    EXPECT_EQ(list.currentText(), "/dev/ttyACM3") << "a typed path stays typed";
    EXPECT_EQ(list.count(), 2);
}

TEST(ConsoleBench, APortListRefreshKeepsTheSelectedPortAndTheConnectionWorks) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    c.port->setCurrentIndex(0);
    // The simulated port's path is known only at run time, so it is kept here for comparison after
    // the refresh.
    const QString path = c.port->currentData().toString();
    console.RefreshPorts();  // as when an adapter is plugged in
    EXPECT_EQ(c.port->currentText(), "simulated");
    EXPECT_EQ(c.port->currentData().toString(), path);
    ASSERT_TRUE(rig.Open());

    c.port->setEditText(QStringLiteral("/dev/ttyUSB7"));
    console.RefreshPorts();
    EXPECT_EQ(c.port->currentText(), "/dev/ttyUSB7") << "what was typed stays";
}

TEST(ConsoleBench, CheckConnectionKeepsItsPlaceAndItsReportRefreshes) {
    ConsoleRig rig(3480);
    CZR_ToolDlg& console = rig.console();
    ConsoleControls& c = console.controls();
    console.resize(1280, 700);
    console.show();
    // The geometry is meaningful only once the window is laid out, so it is read after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&console));
    auto* check = console.findChild<QPushButton*>("Check connection");
    ASSERT_NE(check, nullptr);
    const QRect openBefore = c.openClose->geometry();
    const QRect portBefore = c.port->geometry();

    c.interface->setCurrentIndex(2);  // "ethernet"
    console.OnInterfaceChange();
    // An IPv4 part ends at 255, so 300 makes the address invalid and the open fails without
    // needing a network.
    c.ip->setText(QStringLiteral("300.1.1.1"));
    console.OnOpenClose();
    ASSERT_FALSE(console.IsOpen());
    EXPECT_TRUE(check->isVisible()) << "offered after an ethernet failure";
    c.interface->setCurrentIndex(0);
    console.OnInterfaceChange();
    // Layout changes are carried out by posted events; without this the comparison could read
    // positions from before the row was laid out again.
    QApplication::processEvents();
    EXPECT_EQ(c.openClose->geometry(), openBefore);
    EXPECT_EQ(c.port->geometry(), portBefore);

    check->click();
    auto* report = check->findChild<QPlainTextEdit*>("report");
    auto* refresh = check->findChild<QPushButton*>("Refresh");
    ASSERT_NE(report, nullptr);
    ASSERT_NE(refresh, nullptr);
    // Emptied first, so any text found after the click was written by the refresh.
    report->setPlainText(QString());
    refresh->click();
    EXPECT_FALSE(report->toPlainText().isEmpty());
    report->window()->close();

    ASSERT_TRUE(rig.Open());
    EXPECT_FALSE(check->isVisible()) << "hidden again on success";
}

}  // namespace
