// Renders the console, connected to the simulated stations, into a PNG: the picture in the
// README and docs/screenshots come from here.
//   zr_console_snapshot OUT.png [--model 0-3] [--page toolbar index] [--seconds S]
//                       [--traffic 1]   (the traffic panel, after a range 000..005)
//                       [--size WxH]    (the window's size; default: the console's own)
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QToolButton>

#include <cstdio>

#include "demo_stations.h"
#include "station_container.h"
#include "zr_tool_dlg.h"

namespace {

// Waits while keeping the application alive: timers, replies and repaints go on being handled. The
// short sleep stops the loop from using a whole core, and the wait can overrun ms by one pass.
void Pump(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

}  // namespace

// Drives the real console as a user would: select, connect, send commands, wait, and grab the
// window. Returns 0 when the picture was saved, 1 when the stations did not start or saving
// failed, and 2 for wrong arguments.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr,
                     "usage: zr_console_snapshot OUT.png [--model 0-3] [--page N] [--seconds S]\n");
        return 2;
    }
    const QString out = args.at(1);
    int model = 0;
    int page = 0;
    int seconds = 20;
    bool traffic = false;
    QString size;
    // Options come in pairs of name and value. A last name without a value is skipped, and toInt()
    // turns a value that is not a number into 0.
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--model"))
            model = args[i + 1].toInt();
        if (args[i] == QLatin1String("--page"))
            page = args[i + 1].toInt();
        if (args[i] == QLatin1String("--seconds"))
            seconds = args[i + 1].toInt();
        if (args[i] == QLatin1String("--traffic"))
            traffic = args[i + 1].toInt() != 0;
        if (args[i] == QLatin1String("--size"))
            size = args[i + 1];
    }
    if (model < 0 || model > 3) {
        std::fprintf(stderr,
                     "--model is the model list's index: 0 DA3480, 1 RI7640, 2 DI3420, 3 RO3310\n");
        return 2;
    }

    DemoStations stations;
    QString error;
    if (!stations.Start(&error)) {
        std::fprintf(stderr, "no simulated stations: %s\n", qPrintable(error));
        return 1;
    }
    ConsoleOptions options;
    options.extraPorts = stations.Ports();
    // Whatever the console records during the session goes to the temporary folder, not beside the
    // pictures.
    options.recordFolder = QDir::tempPath();
    CZR_ToolDlg console(options);
    console.OnInitDialog();
    // "800x600" gives two parts and resizes the window; text that does not split into exactly two
    // parts leaves the size alone.
    const QStringList wh = size.split(QLatin1Char('x'));
    if (wh.size() == 2) {
        console.resize(wh[0].toInt(), wh[1].toInt());
    }
    console.show();

    ConsoleControls& c = console.controls();
    c.model->setCurrentIndex(model);
    // setCurrentIndex does not emit activated, the signal of a user's choice, so the handler is
    // called directly.
    console.OnModelChange();
    // Uses the model's index for the port too, so the port list must have the stations in the
    // order of the model list.
    c.port->setCurrentIndex(model);
    c.ch1->click();
    c.ch2->click();
    if (model == 1)
        c.ch3->click();
    console.OnOpenClose();
    Pump(1500);
    // Switch the heaters on one after the other, to different temperatures, so that the curve
    // shows them apart.
    const char* first[] = {"C51400", "C21", "C53350", "C23"};
    const char* later[] = {"C52250", "C22"};
    for (const char* command : first) {
        console.SubmitCommand(QString::fromLatin1(command), 1);
        Pump(300);
    }
    // Lets the first commands show on the curve for six seconds before the later ones follow.
    Pump(6000);
    for (const char* command : later) {
        console.SubmitCommand(QString::fromLatin1(command), 1);
        Pump(300);
    }
    // Page 0 needs no click. Other numbers count the container's buttons whose names start with
    // "button_", and a number past the last one is ignored.
    if (page != 0) {
        if (auto* container = console.container(model)) {
            QList<QToolButton*> toolbar;
            for (QToolButton* b : container->findChildren<QToolButton*>()) {
                if (b->objectName().startsWith(QStringLiteral("button_")))
                    toolbar << b;
            }
            if (page < toolbar.size())
                toolbar.at(page)->click();
        }
    }
    if (traffic) {
        console.findChild<QToolButton*>(QStringLiteral("TrafficToggle"))->click();
        // Stations answer at 000..003; 004 and 005 stay silent and stand out in the health table.
        c.addrEnd->setCurrentIndex(5);
        console.OnAddrEndChange();
        // Sent with the end address at index 5, then given 2.5 seconds before the end goes back to
        // index 0, so the time-outs of the silent addresses have a chance to be logged.
        console.SubmitRangeCommand(QStringLiteral("C21"), 1);
        Pump(2500);
        c.addrEnd->setCurrentIndex(0);
        console.OnAddrEndChange();
    }
    // The remaining time is pumped, not slept, so that the curve and the traffic panel keep
    // updating until the picture is taken.
    Pump(seconds * 1000);
    // save() chooses the image format from the suffix of the file name.
    const bool saved = console.grab().save(out);
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(out));
    console.OnClose();
    return saved ? 0 : 1;
}
