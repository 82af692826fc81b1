// Settings round trips over the other links: zr_cli --udp against the simulator on loopback,
// and the settings run of zr_cli --usb against the simulated USB station in this process.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <functional>
#include <string>

#include "cli_options.h"
#include "cli_run.h"
#include "cli_settings.h"
#include "free_udp_port.h"
#include "qt_printers.h"
#include "sim_bus.h"
#include "sim_hid_station.h"
#include "udp_server.h"

namespace {

// The status starts at -1, which none of the checks below expects, so a run that stops before it
// has a status to store cannot pass for a finished one.
struct Outcome {
    int status = -1;
    QString out;
    QString err;
};

// Save, change the station, compare (differences), apply (written and verified, the station
// back as saved), compare again (matching): the same over every link.
void RoundTrip(const std::function<Outcome(const QStringList&)>& run, SimBus& bus, int model,
               const QString& file, const std::function<void(SimStationState&)>& setUp,
               const std::function<void(SimStationState&)>& change,
               const std::function<void(const SimStationState&)>& expectAsSaved) {
    // The same model number goes to all four runs. The assertions that end the function early need
    // it to return void, and they end only this function, not the calling test.
    const QString number = QString::number(model);
    // Both lambdas work on the simulator's own state, past the link under test, so what the
    // program later reads was not put there by the program itself.
    ASSERT_TRUE(bus.WithStation(3, [&](SimStation& s) { setUp(s.State()); }));
    // An assertion guards this step because the three runs after it all read the file it writes.
    const Outcome saved = run({"--address", "3", "--model", number, "--save", file});
    ASSERT_EQ(saved.status, 0) << saved.out.toStdString() << saved.err.toStdString();
    EXPECT_TRUE(saved.out.contains("saved to " + file)) << saved.out.toStdString();

    // The change has to touch at least one setting that the file holds. Otherwise the next
    // comparison would find a match and the expected status 4 would not come.
    ASSERT_TRUE(bus.WithStation(3, [&](SimStation& s) { change(s.State()); }));
    const Outcome differs = run({"--address", "3", "--model", number, "--compare", file});
    // Status 4 stands for a comparison that ran and found differences. It is distinct from 0 for a
    // match and from the 1 that the absent station gives further down.
    EXPECT_EQ(differs.status, 4) << differs.out.toStdString() << differs.err.toStdString();
    EXPECT_TRUE(differs.out.contains("address 003: differences")) << differs.out.toStdString();

    const Outcome applied = run({"--address", "3", "--model", number, "--apply", file});
    EXPECT_EQ(applied.status, 0) << applied.out.toStdString() << applied.err.toStdString();
    // Only the start of the output is compared, because the backup's name follows it and is not
    // known here.
    EXPECT_TRUE(applied.out.startsWith("address 003: written and verified (backup: "))
        << applied.out.toStdString();
    // The values are read from the simulator directly, so the result does not rest on the
    // program's own word that it verified them.
    ASSERT_TRUE(bus.WithStation(3, [&](SimStation& s) { expectAsSaved(s.State()); }));

    const Outcome same = run({"--address", "3", "--model", number, "--compare", file});
    EXPECT_EQ(same.status, 0) << same.out.toStdString() << same.err.toStdString();
    EXPECT_TRUE(same.out.contains("address 003: matching")) << same.out.toStdString();
}

TEST(SettingsOverUdp, A3480RoundTripsThroughZrCli) {
    QTemporaryDir dir;
    SimBus bus;
    // The address must be 3, since RoundTrip has that number fixed in its arguments and its
    // station lookups.
    ASSERT_TRUE(bus.AddStation(3480, 3));
    UdpServer server(bus);
    std::string error;
    // Port 0 lets the system pick a free port; server.Port() then tells the runs which one it was.
    ASSERT_TRUE(server.Start("127.0.0.1", 0, &error)) << error;
    // One local port is picked before the first run and reused by all four.
    const uint16_t localPort = FreeUdpPort();
    ASSERT_NE(localPort, 0);
    // The link options are put in front of each step's own arguments, so RoundTrip stays unaware
    // of the link it runs over.
    const auto run = [&](const QStringList& arguments) {
        const CliRun cli =
            RunCliProgram(QStringLiteral(ZR_CLI_PATH),
                          QStringList{"--udp", QStringLiteral("127.0.0.1:%1").arg(server.Port()),
                                      "--local-port", QString::number(localPort)} +
                              arguments);
        return Outcome{cli.exitCode, cli.out, cli.err};
    };
    RoundTrip(
        run, bus, 3480, dir.filePath("udp.json"),
        [](SimStationState& s) {
            // The two settings lie on different channels, and the offset goes from -6 to 3 and
            // back, so a lost sign or a mixed-up channel would show.
            s.channels[0].offset = -6;
            s.channels[1].standbyTemp = 270;
        },
        [](SimStationState& s) {
            s.channels[0].offset = 3;
            s.channels[1].standbyTemp = 200;
        },
        [](const SimStationState& s) {
            EXPECT_EQ(s.channels[0].offset, -6);
            EXPECT_EQ(s.channels[1].standbyTemp, 270);
        });
}

TEST(SettingsOverUsb, A7640WithItsProfilesRoundTripsThroughTheUsbLink) {
    QTemporaryDir dir;
    SimBus bus;
    ASSERT_TRUE(bus.AddStation(7640, 3));
    // The USB station is built on the same bus that RoundTrip changes, so both see one state for
    // address 3.
    SimHidStation station(bus);
    const auto run = [&](const QStringList& arguments) {
        Outcome outcome;
        CliOptions options;
        QString error;
        // The program name leads the list, as in a real command line. If parsing fails, the status
        // stays -1 and the error text lands in err, which RoundTrip prints with its failed check.
        if (!ParseCliOptions(QStringList{"zr_cli", "--usb"} + arguments, &options, &error)) {
            outcome.err = error;
            return outcome;
        }
        QTextStream out(&outcome.out);
        QTextStream err(&outcome.err);
        // Handing in the simulated station lets the settings run use it as its USB link, without a
        // device.
        outcome.status = RunCliSettings(options, out, err, &station);
        return outcome;
    };
    RoundTrip(
        run, bus, 7640, dir.filePath("usb.json"),
        [](SimStationState& s) {
            // Only the middle value is changed later, 40 to 90, so its return to 40 shows that
            // this one element was written back.
            s.channels[kSimHotAir].shortcutAir = {30, 40, 60};
            s.profiles[2].count = 2;
            s.profiles[2].points[0] = {30, 150, 40};
            s.profiles[2].points[1] = {60, 220, 60};
        },
        [](SimStationState& s) {
            s.channels[kSimHotAir].shortcutAir[1] = 90;
            // Just the count is cleared; the change leaves the points in the state as they were.
            s.profiles[2].count = 0;
        },
        [](const SimStationState& s) {
            EXPECT_EQ(s.channels[kSimHotAir].shortcutAir[1], 40);
            EXPECT_EQ(s.profiles[2].count, 2);
            EXPECT_EQ(s.profiles[2].points[1].temp, 220);
            // Neither lambda sets the profile mode, so finding it on here would mean that a run
            // had switched it on and left it so.
            EXPECT_FALSE(s.profileMode);
        });
}

// No station on the USB link: said in the link layer's words (the gateway's too), nothing sent.
TEST(SettingsOverUsb, AnAbsentStationIsSaidInTheLinkLayersWords) {
    QTemporaryDir dir;
    SimBus bus;
    ASSERT_TRUE(bus.AddStation(7640, 3));
    SimHidStation station(bus);
    // The station stays on the bus at address 3 and only the USB side is gone, so the failure
    // comes from the link and not from an empty address.
    station.Unplug();
    int replies = 0;
    // The tap has to be in place before the run, as it counts only the replies that come after it.
    bus.SetReplyTap([&replies](int, const ReplyWire&) { ++replies; });
    CliOptions options;
    QString error;
    ASSERT_TRUE(ParseCliOptions({"zr_cli", "--usb", "--address", "3", "--model", "7640", "--save",
                                 dir.filePath("usb.json")},
                                &options, &error))
        << error.toStdString();
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    EXPECT_EQ(RunCliSettings(options, outStream, errStream, &station), 1);
    EXPECT_EQ(err.trimmed(), "no USB station found (vendor 9966, product AA88)");
    EXPECT_EQ(replies, 0);
    // A save that fails must not leave a file behind that could later be applied.
    EXPECT_FALSE(QFile::exists(dir.filePath("usb.json")));
}

}  // namespace

// The Qt application object is created first and lives until the last test has ended, because Qt's
// event-driven classes expect one.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
