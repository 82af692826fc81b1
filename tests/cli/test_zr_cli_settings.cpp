#include <gtest/gtest.h>

#include <QProcess>

#include "cli_run.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fstream>
#include <string>

#include "pty_server.h"
#include "request_log.h"
#include "sim_bus.h"

namespace {

// zr_cli against simulated stations on a pseudo-terminal, with the bus's request log in a file.
class ZrCliSettingsTest : public ::testing::Test {
  protected:
    void Serve(int model, std::initializer_list<int> addresses) {
        for (int a : addresses) {
            ASSERT_TRUE(bus.AddStation(model, a));
        }
        std::string error;
        auto log = RequestLog::Open(LogPath(), &error);
        ASSERT_TRUE(log) << error;
        bus.SetRequestLog(std::move(log));
        ASSERT_TRUE(server.Start(&error)) << error;
    }

    CliRun Cli(QStringList arguments) {
        arguments.prepend(QString::fromStdString(server.SlavePath()));
        arguments.prepend(QStringLiteral("--serial"));
        return RunCliProgram(QStringLiteral(ZR_CLI_PATH), arguments, 60000);
    }

    std::string LogPath() const { return dir.filePath("requests.jsonl").toStdString(); }
    int LoggedRequests() const {
        std::ifstream in(LogPath());
        int lines = 0;
        for (std::string line; std::getline(in, line);) {
            ++lines;
        }
        return lines;
    }
    QString File(const char* name) const { return dir.filePath(name); }
    void Change(int address, const std::function<void(SimStationState&)>& edit) {
        ASSERT_TRUE(bus.WithStation(address, [&](SimStation& s) { edit(s.State()); }));
    }
    SimStationState State(int address) {
        SimStationState copy;
        bus.WithStation(address, [&](SimStation& s) { copy = s.State(); });
        return copy;
    }

    QTemporaryDir dir;
    SimBus bus;
    PtyServer server{bus};
};

TEST_F(ZrCliSettingsTest, SaveCompareApplyFromTheShell) {
    Serve(3480, {2});
    Change(2, [](SimStationState& s) {
        s.channels[0].offset = -7;
        s.channels[1].shortcutTemp = {220, 330, 440};
    });

    const CliRun saved = Cli({"--address", "2", "--model", "3480", "--save", File("line.json")});
    ASSERT_EQ(saved.exitCode, 0) << saved.err.toStdString();
    QFile file(File("line.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    EXPECT_TRUE(json.contains("\"Channel2 TempeShortCut 3\"")) << json.toStdString();

    CliRun same = Cli({"--address", "2", "--model", "3480", "--compare", File("line.json")});
    EXPECT_EQ(same.exitCode, 0) << same.out.toStdString();

    Change(2, [](SimStationState& s) { s.channels[0].offset = 4; });
    const CliRun compared =
        Cli({"--address", "2", "--model", "3480", "--compare", File("line.json")});
    EXPECT_EQ(compared.exitCode, 4) << compared.err.toStdString();
    EXPECT_TRUE(compared.out.contains("* Channel1 TempeOffset: file -7, station 4"))
        << compared.out.toStdString();
    EXPECT_TRUE(compared.out.contains("  Channel1 ShutdownDelay:"));

    const CliRun applied = Cli({"--address", "2", "--model", "3480", "--apply", File("line.json")});
    EXPECT_EQ(applied.exitCode, 0) << applied.out.toStdString() << applied.err.toStdString();
    EXPECT_TRUE(applied.out.contains("address 002: matching")) << applied.out.toStdString();
    EXPECT_EQ(State(2).channels[0].offset, -7);
}

TEST_F(ZrCliSettingsTest, ARangeReportsTheStationThatDoesNotAnswer) {
    Serve(3310, {5, 6, 7});
    Change(5, [](SimStationState& s) { s.channels[0].shutdownDelay = 99; });
    ASSERT_EQ(Cli({"--address", "5", "--model", "3310", "--save", File("a.json")}).exitCode, 0);
    bus.WithStation(6, [](SimStation& s) { s.SetFault({SimFaultKind::NoReply}); });

    const CliRun run = Cli({"--model", "3310", "--apply", File("a.json"), "--range", "5-7"});
    EXPECT_EQ(run.exitCode, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    EXPECT_EQ(lines[0], "address 005: matching");
    EXPECT_TRUE(lines[1].startsWith("address 006: no answer, skipped")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "address 007: matching");
    EXPECT_EQ(State(7).channels[0].shutdownDelay, 99);
    EXPECT_TRUE(run.err.contains("station 3 of 3 (address 007)")) << run.err.toStdString();
}

TEST_F(ZrCliSettingsTest, RefusedFilesSendNothing) {
    Serve(3420, {0});
    ASSERT_EQ(Cli({"--model", "3420", "--save", File("good.json")}).exitCode, 0);
    QFile good(File("good.json"));
    ASSERT_TRUE(good.open(QIODevice::ReadOnly));
    const QByteArray json = good.readAll();
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(File(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return File(name);
    };
    QByteArray outOfRange = json;
    outOfRange.replace("\"name\": \"ShutdownDelay\",\n            \"value\": 30",
                       "\"name\": \"ShutdownDelay\",\n            \"value\": 300");
    ASSERT_NE(outOfRange, json);
    const int before = LoggedRequests();

    struct Case {
        QStringList arguments;
        QString message;
    };
    const Case cases[] = {
        {{"--model", "3480", "--apply", File("good.json")},
         "the settings file is for a 3420, the station is a 3480"},
        {{"--model", "3420", "--apply", write("cut.json", json.left(json.size() / 2))},
         "not a settings file: "},
        {{"--model", "3420", "--apply", write("range.json", outOfRange)},
         "ShutdownDelay: input error [000-120min]"},
        {{"--model", "3420", "--compare", File("missing.json")}, "cannot read "},
    };
    for (const Case& c : cases) {
        const CliRun run = Cli(c.arguments);
        EXPECT_EQ(run.exitCode, 5) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.message)) << run.err.toStdString();
    }
    EXPECT_EQ(LoggedRequests(), before);
}

TEST(ZrCliSettingsArguments, BadCombinationsExitTwo) {
    const QStringList cases[] = {
        {"--serial", "/dev/null", "--save", "x.json"},
        {"--serial", "/dev/null", "--model", "1234", "--save", "x.json"},
        {"--serial", "/dev/null", "--model", "3480", "--save", "x.json", "C10"},
        {"--serial", "/dev/null", "--model", "3480", "--compare", "x.json", "--range", "1-3"},
        {"--serial", "/dev/null", "--model", "3480", "--apply", "x.json", "--range", "5-3"},
        {"--serial", "/dev/null", "--model", "3480", "--save", "x.json", "--apply", "y.json"},
    };
    for (const QStringList& arguments : cases) {
        QProcess cli;
        cli.start(QStringLiteral(ZR_CLI_PATH), arguments);
        ASSERT_TRUE(cli.waitForFinished(10000));
        EXPECT_EQ(cli.exitCode(), 2) << arguments.join(' ').toStdString();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
