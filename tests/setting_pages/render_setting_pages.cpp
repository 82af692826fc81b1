// Renders a filled "text set" page of model 3480 and "sys set" page of model 7640, each in its
// container, to PNG files: render_setting_pages OUTPUT_FOLDER
#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdio>

#include "settings_fixture.h"

namespace {

// Passes a made-up reply straight to the container, so no station or port is needed to fill a
// page.
void Feed(CStationContainer& container, const std::vector<uint8_t>& reply) {
    container.OnCommandReply(reply.data(), static_cast<int>(reply.size()));
}

// Selects the page through its toolbar action, as a user would. This relies on action i belonging
// to page i; if the model has no such page, no action is triggered.
void Show(CStationContainer& container, StationPage page) {
    container.OnActivate();
    for (int i = 0; i < container.PageCount(); ++i) {
        if (PageAt(container.Model(), i) == page) {
            container.findChild<QToolBar*>("toolbar")->actions()[i]->trigger();
        }
    }
    container.show();
}

bool Save(QWidget& widget, const QString& path) {
    // Handles events still waiting, such as layout and paint requests, so that the picture shows
    // the page after the replies were fed.
    QApplication::processEvents();
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool TextSet3480(const QDir& folder) {
    // Declared before the container that is given it, so it is destroyed after it.
    RecordingConsole console;
    auto container = MakeContainer(StationModel::Da3480, console);
    container->resize(640, 520);
    Show(*container, StationPage::TextSet);
    const Flags flags{0, 0x11};
    Feed(*container, Positive("1B", flags, {0x00, 0x03, 0xFB}));
    Feed(*container, Positive("1C", flags, {0, 30, 15}));
    // This reply mixes three single bytes with three words, so the bytes that Words returns are
    // appended one by one.
    std::vector<uint8_t> standby{0, 20, 10};
    for (uint8_t b : Words({0, 250, 300})) {
        standby.push_back(b);
    }
    Feed(*container, Positive("1D", flags, standby));
    Feed(*container, Positive("1F", flags, Words({420, 320, 220, 400, 300, 200})));
    Feed(*container, Positive("1J", flags, Words({0, 0, 450, 180, 480, 150})));
    return Save(*container, folder.filePath("text_set_3480.png"));
}

bool SysSet7640(const QDir& folder) {
    RecordingConsole console;
    auto container = MakeContainer(StationModel::Ri7640, console);
    container->resize(640, 520);
    Show(*container, StationPage::SysSet);
    const Flags flags{0, 0x01};
    Feed(*container, Positive("1A", flags, {1}));
    Feed(*container, Positive("S1", flags, Text("V2.10")));
    Feed(*container, Positive("S2", flags, Text("ZR7640A0012345")));
    return Save(*container, folder.filePath("sys_set_7640.png"));
}

// The other pages, for a look at their layout.
bool Others(const QDir& folder) {
    bool ok = true;
    for (StationModel model : {StationModel::Ro3310, StationModel::Ri7640}) {
        for (StationPage page : {StationPage::TextSet, StationPage::SysSet}) {
            RecordingConsole console;
            auto container = MakeContainer(model, console);
            container->resize(640, 520);
            Show(*container, page);
            Feed(*container, Positive("99", Flags{}));
            // After a failed save, ok stays false and the remaining saves are skipped. The file
            // name joins the model's name and the page's enum number, which keeps the four files
            // apart.
            ok = ok && Save(*container, folder.filePath(QStringLiteral("%1_%2.png")
                                                            .arg(QLatin1String(ModelName(model)))
                                                            .arg(static_cast<int>(page))));
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform when it is built. Offscreen needs
    // no display; a platform already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Checked after QApplication has taken its own options out of argc and argv, so an option such
    // as -platform does not count here.
    if (argc != 2) {
        std::fprintf(stderr, "usage: render_setting_pages OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    // Stops at the first page that fails. The other pages are drawn only if RENDER_ALL is set and
    // not empty.
    const bool ok = TextSet3480(folder) && SysSet7640(folder) &&
                    (qEnvironmentVariableIsEmpty("RENDER_ALL") || Others(folder));
    return ok ? 0 : 1;
}
