// Pictures of the 7640 profile pages in the real console window, connected over a
// pseudo-terminal to the simulated station: render_profile_pages OUTPUT_FOLDER
// writes profile_set_7640.png (a profile read and previewed in the editor) and
// profile_run_7640.png (the same profile running, its trace over it).
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include <chrono>
#include <cstdio>

#include "console_rig.h"
#include "station_container.h"
#include "station_page.h"

namespace {

using namespace std::chrono_literals;

// Number handed to PressToolbar for the runner page; 4 below opens the editor. Child() finds names
// on the page these buttons bring up.
constexpr int kProfileButton = 1;
constexpr int kProfileSetButton = 4;
constexpr int kProfileIndex = 1;  // profile 2
// The steps typed below last 20 + 20 + 25 + 25 = 90 s, so the picture is due about halfway through
// the profile.
constexpr auto kRunTime = 45s;

// Searches the page shown at the time of the call, so a toolbar press has to settle first. Yields
// null when no child has the name.
QWidget* Child(CStationContainer& container, const char* name) {
    return container.Page(container.State().shownPage)->findChild<QWidget*>(name);
}

// A missing or differently typed widget is skipped silently, so a renamed edit shows up only as a
// wrong picture.
void Type(CStationContainer& container, const char* edit, const char* text) {
    if (auto* e = qobject_cast<QLineEdit*>(Child(container, edit))) {
        e->setText(QString::fromLatin1(text));
    }
}

void Press(CStationContainer& container, const char* button) {
    if (auto* b = qobject_cast<QAbstractButton*>(Child(container, button))) {
        b->click();
    }
}

// setCurrentIndex alone never emits activated, the signal of a user's choice. With send true it is
// emitted by hand, so the page reacts as to a real pick.
void Choose(CStationContainer& container, const char* list, bool send) {
    if (auto* box = qobject_cast<QComboBox*>(Child(container, list))) {
        box->setCurrentIndex(kProfileIndex);
        if (send) {
            emit box->activated(kProfileIndex);
        }
    }
}

bool Save(ConsoleRig& rig, const QDir& folder, const char* file) {
    // Lets pending events and repaints finish before the window is grabbed.
    ConsoleRig::Pump(300ms);
    const QString path = folder.filePath(QString::fromLatin1(file));
    if (!rig.console().grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform when constructed. A value set by the
    // caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Checked after QApplication, which removes Qt's own options from argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_profile_pages OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }

    ConsoleRig rig(7640);
    rig.console().resize(1280, 720);
    rig.console().show();
    if (!rig.Open()) {
        std::fprintf(stderr, "the simulated station did not open\n");
        return 1;
    }
    rig.Settle();
    CStationContainer* container = rig.console().container(rig.ModelIndex());
    if (container == nullptr) {
        return 1;
    }

    // Editor: write a four-step profile 2, read it back and preview it.
    rig.PressToolbar(kProfileSetButton);
    rig.Settle();
    Choose(*container, "list_Profile_No", false);
    const char* grid[][3] = {
        {"150", "50", "20"}, {"200", "60", "20"}, {"260", "70", "25"}, {"180", "40", "25"}};
    Type(*container, "edit_TotalPoint", "4");
    for (int k = 0; k < 4; ++k) {
        // For k = 0 this gives "edit_Point1_", to which the column name is added.
        const QByteArray row = QByteArray("edit_Point") + QByteArray::number(k + 1) + '_';
        Type(*container, (row + "Tempe").constData(), grid[k][0]);
        Type(*container, (row + "Air").constData(), grid[k][1]);
        Type(*container, (row + "Time").constData(), grid[k][2]);
    }
    Press(*container, "button_Write");
    rig.Settle();
    // Reading back makes the picture show the station's copy instead of the typed text.
    Press(*container, "button_Read");
    rig.Settle();
    Press(*container, "button_Preview");
    if (!Save(rig, folder, "profile_set_7640.png")) {
        return 1;
    }

    // Runner: choose profile 2, run it and let the trace grow.
    rig.PressToolbar(kProfileButton);
    rig.Settle();
    Choose(*container, "list_Profile", true);
    rig.Settle();
    Press(*container, "button_Run");
    ConsoleRig::Pump(kRunTime);
    // The result is kept instead of returned at once, so the run is stopped even when the picture
    // cannot be written.
    const bool ok = Save(rig, folder, "profile_run_7640.png");
    Press(*container, "button_Stop");
    rig.Settle();
    return ok ? 0 : 1;
}
