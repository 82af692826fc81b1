// The doctor's look at the machine over a scratch folder standing in for /proc, and over the
// real /proc for a socket this process holds.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QUdpSocket>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "connection_doctor.h"
#include "doctor_system.h"
#include "pty_fdinfo.h"
#include "waiting_child.h"

namespace fs = std::filesystem;

namespace {

std::string Me() {
    return getpwuid(getuid())->pw_name;
}

// Names two things: the scratch folder, and the process entry in the fake tree that the doctor
// must recognise as itself.
std::string Self() {
    return std::to_string(getpid());
}

// Gives each test a folder of its own, named by process and test, so runs side by side never meet
// in it. A test fills the folder with the entries it needs and passes its path to the doctor in
// place of /proc.
class FakeProc : public ::testing::Test {
  protected:
    void SetUp() override {
        root = fs::temp_directory_path() /
               ("zr_doctor_proc_" + Self() + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same number may have left; a stray process entry
        // would change the holders found.
        fs::remove_all(root);
        fs::create_directories(root / "net");
    }
    void TearDown() override { fs::remove_all(root); }

    // The stream is a temporary, so it is flushed and closed before this returns and the doctor
    // reads the full text. Parent folders come first because a stream does not create them.
    void Write(const fs::path& relative, const std::string& text) {
        fs::create_directories((root / relative).parent_path());
        std::ofstream(root / relative) << text;
    }
    // A process with one open file: its link and its name.
    void Process(const std::string& pid, const std::string& name, const std::string& fd,
                 const std::string& target) {
        // The link target need not exist: "socket:[111]" dangles here just as it does in /proc,
        // and only its text counts. A second link with the same process and descriptor throws.
        fs::create_directories(root / pid / "fd");
        Write(fs::path(pid) / "comm", name + "\n");
        fs::create_symlink(target, root / pid / "fd" / fd);
    }
    // A process whose open files cannot be listed, as another user's.
    void HiddenProcess(const std::string& pid) { Write(fs::path(pid) / "fd", "not a folder"); }

    // Serves as the fake /proc, and also holds the fake devices, the install prefix and the lock
    // folder of the tests below.
    fs::path root;
};

constexpr const char* kUdpHeading =
    "   sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  "
    "timeout inode ref pointer drops\n";

TEST_F(FakeProc, UdpPortHoldersComeFromBothTablesWithTheirProcesses) {
    // 0x1D4C is 7500. Port 7501 and the IPv6 loopback do not collide with the console's bind.
    Write("net/udp",
          std::string(kUdpHeading) +
              "  1: 00000000:1D4C 00000000:0000 07 00000000:00000000 00:00000000 00000000     0 "
              "       0 111 2 0000000000000000 0\n"
              "  2: 0100007F:1D4D 00000000:0000 07 00000000:00000000 00:00000000 00000000     0 "
              "       0 222 2 0000000000000000 0\n"
              "  3: 0100007F:1D4C 00000000:0000 07 00000000:00000000 00:00000000 00000000     0 "
              "       0 555 2 0000000000000000 0\n"
              "  garbage line\n");
    Write("net/udp6",
          std::string(kUdpHeading) +
              "  4: 00000000000000000000000000000000:1D4C 00000000000000000000000000000000:0000 "
              "07 00000000:00000000 00:00000000 00000000     0        0 333 2 0 0\n"
              "  5: 00000000000000000000000001000000:1D4C 00000000000000000000000000000000:0000 "
              "07 00000000:00000000 00:00000000 00000000     0        0 444 2 0 0\n");
    // The number in the link is what joins a process to a table row: 111 here matches the inode
    // column of the first row.
    Process(Self(), "test_doctor", "3", "socket:[111]");
    Process("4242", "zr_gateway", "5", "socket:[333]");
    Process("4243", "zr_sim", "5", "socket:[222]");
    HiddenProcess("4343");  // holds 555, unseen

    // Starts at the opposite of the expected value, so the check proves that the call sets it.
    bool tableRead = false;
    const std::vector<UdpSocketFacts> sockets = UdpPortSockets(7500, root.string(), &tableRead);
    EXPECT_TRUE(tableRead);
    ASSERT_EQ(sockets.size(), 3u);
    EXPECT_TRUE(sockets[0].thisProcess);
    // The row's uid column is 0, hence root, while the process text further down carries the user
    // running the test: the two names come from different sources.
    EXPECT_EQ(sockets[0].user, "root");
    // Socket 555 has no visible owner, yet it stays in the list with an empty process, since the
    // port is taken all the same.
    EXPECT_EQ(sockets[1].process, "");
    EXPECT_FALSE(sockets[1].thisProcess);
    EXPECT_EQ(sockets[2].process, "zr_gateway (process 4242, user " + Me() + ")");
    EXPECT_FALSE(sockets[2].thisProcess);

    // An empty list together with a table that was read is what means a free port; the next test
    // covers the empty list that does not.
    EXPECT_TRUE(UdpPortSockets(7502, root.string(), &tableRead).empty());
    EXPECT_TRUE(tableRead);
}

TEST_F(FakeProc, WithoutTablesThePortIsNotCalledFree) {
    bool tableRead = true;
    EXPECT_TRUE(UdpPortSockets(7500, (root / "nowhere").string(), &tableRead).empty());
    EXPECT_FALSE(tableRead);
}

TEST_F(FakeProc, DeviceHolderIsNamedOrSaidToBeUnchecked) {
    const fs::path device = root / "ttyFAKE0";
    Write("ttyFAKE0", "");
    Write("ttyFAKE1", "");

    bool unchecked = true;
    EXPECT_EQ(HolderOfDevice(device.string(), root.string(), &unchecked), "");
    EXPECT_FALSE(unchecked) << "every process looked into";

    // From here an empty answer is no longer proof that nobody holds the device, so the flag must
    // turn true.
    HiddenProcess("4343");
    EXPECT_EQ(HolderOfDevice(device.string(), root.string(), &unchecked), "");
    EXPECT_TRUE(unchecked) << "another user's process could hold it";

    Process("4242", "minicom", "3", device.string());
    EXPECT_EQ(HolderOfDevice(device.string(), root.string(), &unchecked),
              "minicom (process 4242, user " + Me() + ")");
    // Process 4343 is still hidden, but a holder has been found, so the answer needs no
    // reservation.
    EXPECT_FALSE(unchecked);

    // Uses the second device so that minicom on the first cannot be the answer. The process's own
    // entry gives fixed words instead of its name and number.
    Process(Self(), "test_doctor", "4", (root / "ttyFAKE1").string());
    EXPECT_EQ(HolderOfDevice((root / "ttyFAKE1").string(), root.string(), &unchecked),
              "this console");
}

TEST_F(FakeProc, RuleShippedUnderTheProgramsPrefixIsFound) {
    fs::create_directories(root / "bin");
    EXPECT_EQ(ShippedRulePath((root / "bin").string()), "");
    Write("lib/udev/rules.d/70-zr-tool-station.rules", "# rule\n");
    // The rule is looked for beside the program's folder, and the path comes back without a
    // "bin/.." in it, as the text comparison demands.
    EXPECT_EQ(ShippedRulePath((root / "bin").string()),
              (root / "lib/udev/rules.d/70-zr-tool-station.rules").string());
    // An unknown program folder must give no rule, not one searched for from the current folder.
    EXPECT_EQ(ShippedRulePath(""), "");
}

// The doctor looks without taking the port: a socket this process holds is "this console".
TEST(DoctorSystem, PortHeldByThisProcessIsSeenInTheKernelsTable) {
    QUdpSocket held;
    // Port 0 lets the system choose a free port, so the test cannot clash with a running program.
    // Binding IPv4 only gives a single row, which the count of one below relies on.
    ASSERT_TRUE(held.bind(QHostAddress(QHostAddress::AnyIPv4), 0));
    const uint16_t port = held.localPort();

    const DoctorFacts facts = GatherDoctorFacts({}, port);
    EXPECT_TRUE(facts.udpTableRead);
    ASSERT_EQ(facts.udpPortSockets.size(), 1u);
    EXPECT_TRUE(facts.udpPortSockets[0].thisProcess);
    EXPECT_EQ(facts.udpPortSockets[0].user, Me());
}

// Leaves out the program name, so the checks search for this tail inside the longer holder text.
std::string ProcessText(pid_t pid) {
    return "(process " + std::to_string(pid) + ", user " + Me() + ")";
}

// A simulated station serves a pseudo-terminal from its master side and keeps the slave open:
// it is the port's server, not a program to close; another program opening the slave is.
TEST(DoctorSystem, ProgramServingAPseudoTerminalIsItsServerNotItsHolder) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Copied at once, because ptsname returns a buffer that a later call may overwrite.
    const std::string slave = ptsname(master);
    // Must start while the master is still open here, since the child gets it by inheritance. The
    // slave's descriptor is dropped on purpose: it stays open as long as the child lives.
    WaitingChild server([&] { (void)!open(slave.c_str(), O_RDWR | O_NOCTTY); });
    close(master);  // the server alone holds the master side now

    DoctorTarget target;
    target.kind = DoctorTarget::Kind::Serial;
    target.serialPath = slave;
    // Gathers afresh at each call, so the second call sees the rival. A port missing from the list
    // gives empty facts, which the path check then catches.
    const auto portFacts = [&] {
        const DoctorFacts facts = GatherDoctorFacts(target, 0);
        for (const SerialPortFacts& port : facts.serialPorts) {
            if (port.path == slave) {
                return port;
            }
        }
        return SerialPortFacts{};
    };
    SerialPortFacts port = portFacts();
    EXPECT_EQ(port.path, slave);
    EXPECT_NE(port.servedBy.find(ProcessText(server.Pid())), std::string::npos) << port.servedBy;
    // The server has the slave open too, but holding the master outweighs that, so it is not
    // reported as a holder.
    EXPECT_EQ(port.heldBy, "");

    // Started after the master was closed here, so this child inherits no master and counts as a
    // plain user of the slave.
    WaitingChild rival([&] { (void)!open(slave.c_str(), O_RDWR | O_NOCTTY); });
    port = portFacts();
    EXPECT_NE(port.heldBy.find(ProcessText(rival.Pid())), std::string::npos) << port.heldBy;
    EXPECT_EQ(port.holderPid, rival.Pid());
    EXPECT_TRUE(port.holderMine);
}

// Lock files as QSerialPort leaves them ("PID\nPROGRAM\nHOST\n") in a folder this user may
// write: a gone process's and one whose number another program now has are taken over on open.
TEST_F(FakeProc, LockFilesAreJudgedByTheirProcessAndDevice) {
    const fs::path folder = root / "lock";
    fs::create_directories(folder);
    pid_t gone = fork();
    if (gone == 0) {
        // Leaves without running the exit handlers copied from the test process.
        _exit(0);
    }
    // Until it is waited for, an ended child keeps its number and its /proc entry, and would not
    // yet count as gone.
    waitpid(gone, nullptr, 0);
    WaitingChild running([] {});
    const auto lockFile = [&](const std::string& name, pid_t pid, const std::string& program) {
        std::ofstream(folder / name) << pid << "\n" << program << "\nhost\n";
    };
    lockFile("LCK..ttyZRGONE9", gone, "zr_tool");
    // The number is alive but the program name differs, which makes the lock a reused one. The
    // null and zero devices are chosen because they exist on any Linux machine.
    lockFile("LCK..null", getpid(), "zr_tool");  // this process is test_doctor_system
    lockFile("LCK..zero", running.Pid(), "test_doctor_system");
    // A port outside /dev, such as the link zr_sim makes: its lock names the whole path.
    const fs::path outside = fs::temp_directory_path() / ("zrstation" + std::to_string(getpid()));
    std::ofstream(outside) << "";
    // With /tmp as the temporary folder and process 123, "/tmp/zrstation123" gives the lock name
    // "LCK.._tmp_zrstation123".
    std::string outsideLock = "LCK.." + outside.string();
    std::replace(outsideLock.begin(), outsideLock.end(), '/', '_');
    lockFile(outsideLock, gone, "zr_cli");

    DoctorPlaces places;
    places.lockFolders = {QString::fromStdString(folder.string())};
    const DoctorFacts facts = GatherDoctorFacts({}, 0, places);
    // Keyed by file name, as the order in which a folder is listed is not fixed.
    std::map<std::string, SerialLockFacts> locks;
    for (const SerialLockFacts& lock : facts.serialLocks) {
        locks[fs::path(lock.path).filename().string()] = lock;
    }
    // This file lies outside the scratch folder, so TearDown would miss it. It goes only after the
    // facts are gathered, and before the ASSERT below, which may leave the test early.
    fs::remove(outside);
    ASSERT_EQ(locks.size(), 4u);
    using Owner = SerialLockFacts::Owner;

    const SerialLockFacts& linked = locks[outsideLock];
    EXPECT_EQ(linked.owner, Owner::Gone);
    EXPECT_EQ(linked.port, outside.string());
    EXPECT_TRUE(linked.portExists);

    const SerialLockFacts& left = locks["LCK..ttyZRGONE9"];
    EXPECT_EQ(left.owner, Owner::Gone);
    EXPECT_EQ(left.port, "/dev/ttyZRGONE9");
    EXPECT_FALSE(left.portExists);
    EXPECT_TRUE(left.mine);
    EXPECT_TRUE(left.removedOnOpen);

    const SerialLockFacts& reused = locks["LCK..null"];
    EXPECT_EQ(reused.owner, Owner::Reused);
    // The kernel cuts the name in comm to 15 characters and this one has 18, so the full name
    // cannot come from there alone.
    EXPECT_EQ(reused.runningProgram, "test_doctor_system");
    EXPECT_TRUE(reused.portExists);
    EXPECT_TRUE(reused.removedOnOpen);

    const SerialLockFacts& held = locks["LCK..zero"];
    EXPECT_EQ(held.owner, Owner::Running);
    EXPECT_EQ(held.port, "/dev/zero");
    EXPECT_FALSE(held.removedOnOpen);
    // All four locks go into one report: neither the stale ones nor the one of a running program
    // may be raised as a problem.
    const std::string report = DoctorReportText({CheckSerialLocks(facts)});
    EXPECT_EQ(report.find("PROBLEM"), std::string::npos) << report;
}

// The whole value must be a number from 0 up that fits an int. A space in place of the tab and a
// missing final newline are accepted, while "3x" is refused, not read as 3.
TEST(DoctorSystem, PseudoTerminalOfAMasterComesFromItsFdinfo) {
    struct Case {
        const char* fdinfo;
        std::optional<int> index;
    };
    const Case cases[] = {
        {"pos:\t0\nflags:\t02100002\nmnt_id:\t28\nino:\t85\ntty-index:\t3\n", 3},
        {"tty-index: 12", 12},
        {"pos:\t0\nflags:\t02\n", std::nullopt},         // not a pseudo-terminal master
        {"tty-index:\t\n", std::nullopt},                // no number
        {"tty-index:\t99999999999999\n", std::nullopt},  // none that fits
        {"tty-index:\t-1\n", std::nullopt},
        {"tty-index:\t3x\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PtyIndexInFdinfo(c.fdinfo), c.index) << c.fdinfo;
    }
}

// Marks the table as read, so an empty list here stands for a free port, not a failed look.
UdpPortReading Reading(std::vector<UdpSocketFacts> sockets) {
    UdpPortReading reading;
    reading.tableRead = true;
    reading.sockets = std::move(sockets);
    return reading;
}

// A console binding the port for each exchange: the answer is the one two readings in a row
// agree on; when none do, every holder seen is named and the port called unsteady.
TEST(DoctorSystem, UdpPortVerdictIsTheStableOne) {
    const UdpSocketFacts console{"ann", "zr_tool (process 77, user ann)", false, 77, true};
    struct Case {
        const char* name;
        // Played back in order; their number is also the limit on reads given to the function.
        std::vector<UdpPortReading> readings;
        size_t sockets;
        bool unsteady;
        int reads;
    };
    const Case cases[] = {
        {"free twice", {Reading({}), Reading({})}, 0, false, 2},
        {"taken twice", {Reading({console}), Reading({console})}, 1, false, 2},
        {"taken, then free twice", {Reading({console}), Reading({}), Reading({})}, 0, false, 3},
        {"free, then taken twice",
         {Reading({}), Reading({console}), Reading({console})},
         1,
         false,
         3},
        {"never two alike",
         {Reading({}), Reading({console}), Reading({}), Reading({console})},
         1,
         true,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int reads = 0;
        int pauses = 0;
        // The remainder keeps the index in range if the function reads too often, so the mistake
        // shows up as a wrong count of reads. In "never two alike" the limit of 4 ends the search,
        // and the console, seen twice, is listed once.
        const UdpPortReading result = StableUdpPortReading(
            [&] { return c.readings[static_cast<size_t>(reads++) % c.readings.size()]; },
            static_cast<int>(c.readings.size()), [&] { ++pauses; });
        EXPECT_EQ(result.sockets.size(), c.sockets);
        EXPECT_EQ(result.unsteady, c.unsteady);
        EXPECT_EQ(reads, c.reads);
        // The first two readings cost no pause and each further one adds one: 2 reads give 0, 3
        // give 1 and 4 give 2.
        EXPECT_EQ(pauses, std::max(0, c.reads - 2));
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Created before any test and alive until the last one ends, because the Qt socket test runs
    // under it.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
