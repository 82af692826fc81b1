// The fault matrix: the real console against a simulated station that misbehaves, a serial line
// that goes away, and folders and files that vanish. Every case ends in the message and state the
// console gives for it, and the console keeps working: a later exchange is decoded.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <ostream>
#include <string>

#include "console_rig.h"
#include "recorder.h"
#include "sim_bus.h"
#include "sim_faults.h"
#include "station_container.h"

namespace {

using namespace std::chrono_literals;

constexpr int kAddress = 0;
const QString kTimeout = QStringLiteral("read fail: timeout. check connect or address");
const QString kGenericFail = QStringLiteral("read fail");

QString MessageLine(ConsoleRig& rig) {
    return rig.console().controls().message->toPlainText();
}

// Group and sub-code of the last reply the container decoded, e.g. "1A".
std::string LastDecoded(ConsoleRig& rig) {
    const auto reply = rig.console().container(rig.ModelIndex())->LastReply();
    return reply.size() >= 4 ? std::string{static_cast<char>(reply[2]), static_cast<char>(reply[3])}
                             : std::string();
}

void SetFault(ConsoleRig& rig, const std::string& spec) {
    SimFault fault;
    int address = 0;
    std::string error;
    ASSERT_TRUE(ParseFault(spec, &fault, &address, &error)) << error;
    rig.bus().WithStation(kAddress, [&](SimStation& s) { s.SetFault(fault); });
}

void ClearFault(ConsoleRig& rig) {
    rig.bus().WithStation(kAddress, [](SimStation& s) { s.ClearFault(); });
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString LogPath(ConsoleRig& rig) {
    return rig.folder() + QStringLiteral("/log");
}

// The station shows `spec` while the console reads its language ("C1A"); waits until the console
// has a failure in its message line or has decoded the reply.
std::function<void(ConsoleRig&)> StationFault(std::string spec) {
    return [spec](ConsoleRig& rig) {
        SetFault(rig, spec);
        ASSERT_EQ(rig.console().SubmitCommand(QStringLiteral("C1A"), 1), 0);
        EXPECT_TRUE(ConsoleRig::WaitFor(
            [&] { return MessageLine(rig).startsWith(kGenericFail) || LastDecoded(rig) == "1A"; }));
        ClearFault(rig);
    };
}

// The serial line goes away while the console waits for a reply.
void LineVanishes(ConsoleRig& rig) {
    SetFault(rig, "no-reply");
    const size_t before = rig.Requests().size();
    ASSERT_EQ(rig.console().SubmitCommand(QStringLiteral("C1A"), 5), 0);
    ASSERT_TRUE(ConsoleRig::WaitFor([&] {
        const auto requests = rig.Requests();
        return requests.size() > before && requests.back().command == "C1A";
    }));
    rig.DropLine();
    // Well inside the 5 s the reply would be waited for.
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return !rig.console().IsOpen(); }, 3s));
    ClearFault(rig);
}

void RestoreLine(ConsoleRig& rig) {
    ASSERT_TRUE(rig.RestoreLine());
}

// Recording runs, the folder is deleted, 101 samples arrive (the 101st finds the queue full and
// the flush failing), the folder comes back, one more sample, then "Save" is unticked.
QString RecordFolder(ConsoleRig& rig) {
    return rig.folder() + QStringLiteral("/rec");
}

void RecordingFolderDeleted(ConsoleRig& rig) {
    ConsoleControls& c = rig.console().controls();
    rig.PressToolbar(1);  // a page without status polling: only these samples are recorded
    rig.Settle();
    ASSERT_TRUE(QDir().mkpath(RecordFolder(rig)));
    c.folder->setText(RecordFolder(rig));
    c.save->click();
    ASSERT_TRUE(rig.console().recorder().recording());
    ASSERT_TRUE(QDir(RecordFolder(rig)).removeRecursively());
    for (uint16_t n = 1; n <= 101; ++n) {
        rig.console().RecordSample(n, 500, 600);
    }
    EXPECT_TRUE(ReadFile(LogPath(rig)).contains("open .csv file fail "));
    ASSERT_TRUE(QDir().mkpath(RecordFolder(rig)));
    rig.console().RecordSample(102, 500, 600);
    c.save->click();
    EXPECT_FALSE(rig.console().recorder().recording());
}

// The samples kept: the 100 queued when the folder vanished and the one after it came back.
void QueuedSamplesWritten(ConsoleRig& rig) {
    QByteArray rows;
    for (const QString& name : QDir(RecordFolder(rig)).entryList({QStringLiteral("*.csv")})) {
        rows += ReadFile(RecordFolder(rig) + QLatin1Char('/') + name);
    }
    EXPECT_EQ(rows.count(",500,600\r\n"), 101);
    EXPECT_TRUE(rows.contains(",100,500,600\r\n"));
    EXPECT_FALSE(rows.contains(",101,500,600\r\n"));
    EXPECT_TRUE(rows.contains(",102,500,600\r\n"));
}

void LogOverflowOnce(ConsoleRig& rig) {
    EXPECT_EQ(ReadFile(LogPath(rig)).count(">COMM_PACKET_MAX_SIZE"), 1);
}

// The log cannot be written (as root a read-only folder is still writable, so a folder stands
// where the log file belongs); the overflow's report is then dropped.
void LogUnwritable(ConsoleRig& rig) {
    ASSERT_TRUE(QDir().mkpath(LogPath(rig)));
    StationFault("trailing,bytes=250,count=1")(rig);
}

void LogStillAFolder(ConsoleRig& rig) {
    EXPECT_TRUE(QFileInfo(LogPath(rig)).isDir());
}

// The file is loaded by "Open...", then deleted before "Send": the loaded lines are sent.
void CommandFileDeleted(ConsoleRig& rig) {
    ConsoleControls& c = rig.console().controls();
    const QString path = rig.folder() + QStringLiteral("/commands.txt");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("c1j\nC1A\n");
    }
    rig.prompts().openFile = path;
    c.cmdOpen->click();
    ASSERT_TRUE(QFile::remove(path));
    c.interval->setText(QStringLiteral("10"));
    c.send->click();
    EXPECT_EQ(c.send->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return c.send->text() == QStringLiteral("Send"); }));
}

void FileLinesSent(ConsoleRig& rig) {
    std::vector<std::string> commands = rig.Commands();
    std::erase(commands, std::string("C10"));
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(commands.end() - 2, commands.end()),
              (std::vector<std::string>{"C1J", "C1A"}));
}

// Another program holds the local port of "ethernet" exchanges when the console switches to it.
void LocalUdpPortTaken(ConsoleRig& rig) {
    ASSERT_TRUE(rig.HoldLocalUdpPort());
    rig.console().OnOpenClose();  // the serial connection closes
    ASSERT_FALSE(rig.console().IsOpen());
    const size_t before = rig.Requests().size();
    ASSERT_TRUE(rig.OpenEthernet());  // Open only stores the endpoint; the poll fails
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return !rig.console().IsOpen(); }));
    EXPECT_EQ(rig.Requests().size(), before) << "nothing goes out without the local port";
}

// The port freed, "ethernet" opens again.
void LocalUdpPortFreed(ConsoleRig& rig) {
    rig.ReleaseLocalUdpPort();
    ASSERT_TRUE(rig.OpenEthernet());
}

struct FaultCase {
    const char* name;
    std::function<void(ConsoleRig&)> provoke;
    // The message line afterwards; nullptr: no failure shown.
    const char* message;
    bool staysOpen;
    // Further state the console gives, checked (and any repair made) before the next exchange.
    std::function<void(ConsoleRig&)> after = {};
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class FaultMatrix : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultMatrix, EndsInItsMessageAndStateAndTheConsoleWorksOn) {
    const FaultCase& c = GetParam();
    ConsoleRig rig(3420, {kAddress});
    ASSERT_TRUE(rig.Open());
    rig.Settle();

    c.provoke(rig);
    if (c.message == nullptr) {
        EXPECT_FALSE(MessageLine(rig).contains(QStringLiteral("fail")))
            << MessageLine(rig).toStdString();
    } else {
        EXPECT_TRUE(ConsoleRig::WaitFor([&] {
            return MessageLine(rig) == QLatin1String(c.message);
        })) << MessageLine(rig).toStdString();
    }
    EXPECT_EQ(rig.console().IsOpen(), c.staysOpen);
    if (c.after) {
        c.after(rig);
    }

    // The console works on: reopened where the failure closed it, a read is decoded.
    ClearFault(rig);
    if (!rig.console().IsOpen()) {
        ASSERT_TRUE(rig.Open());
    }
    ASSERT_EQ(rig.console().SubmitCommand(QStringLiteral("C1J"), 1), 0);
    EXPECT_TRUE(ConsoleRig::WaitFor([&] { return LastDecoded(rig) == "1J"; }));
}

const FaultCase kCases[] = {
    {"NoReply", StationFault("no-reply"), "read fail: timeout. check connect or address", false},
    {"BadCrc", StationFault("crc"), "read fail: crc error", true},
    {"Nak", StationFault("nak"), "read fail: NAK", true},
    {"Busy", StationFault("busy"), "read fail: BUSY", true},
    {"UnknownStatusByte", StationFault("status,byte=0x42"), "read fail", false},
    {"ReplyInPieces", StationFault("pieces,size=3,pause=20"), nullptr, true},
    {"TrailingBytes", StationFault("trailing,bytes=5"), nullptr, true},
    {"ReceiveBufferOverflow", StationFault("trailing,bytes=250,count=1"), nullptr, true,
     LogOverflowOnce},
    {"LengthBeyond200", StationFault("length,value=250"), "read fail", false},
    {"GarbageBeforeFrame", StationFault("garbage,bytes=4"), "read fail", false},
    {"SerialPortVanishes", LineVanishes, "read fail", false, RestoreLine},
    {"RecordingFolderDeleted", RecordingFolderDeleted, nullptr, true, QueuedSamplesWritten},
    {"LogFolderUnwritable", LogUnwritable, nullptr, true, LogStillAFolder},
    {"CommandFileDeletedBeforeSend", CommandFileDeleted, nullptr, true, FileLinesSent},
    {"LocalUdpPortTaken", LocalUdpPortTaken, "read fail", false, LocalUdpPortFreed},
};

INSTANTIATE_TEST_SUITE_P(Console, FaultMatrix, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
