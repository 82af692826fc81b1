/*
 * Describes computers as plain facts and checks what the doctor concludes from them. Each test
 * starts from HealthyMachine, changes the facts its case is about and hands them to a single check
 * or to RunDoctor, along with a DoctorTarget that says which link the user means. Back come
 * sections of findings, each with a level and a text, which DoctorReportText joins into the
 * report. The same facts may be a problem for one target and a note for another, so the case
 * tables vary both.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>

#include "connection_doctor.h"

namespace {

using Level = DoctorFinding::Level;

// A machine where everything works: a serial port the user may open through dialout, the
// station on USB with the rule installed, 7500 free, one network address.
DoctorFacts HealthyMachine() {
    // The cases below change these facts by position: serialPorts[0], hidraw[1] as the station and
    // interfaces[1] as the network card. Reordering an entry here would make them change the wrong
    // one.
    DoctorFacts facts;
    facts.serialPorts = {{"/dev/ttyUSB0", true, true, "dialout", ""}};
    // The groups of the running login and those on the account are separate facts: when only the
    // account has dialout, the user has to log in again rather than be added.
    facts.sessionGroups = {"ann", "dialout"};
    facts.accountGroups = {"ann", "dialout"};
    // The first device may not be opened, yet it must raise nothing, since its ids are not the
    // station's.
    facts.hidraw = {{"/dev/hidraw0", 0x046D, 0xC31C, false},
                    {"/dev/hidraw1", 0x9966, 0xAA88, true}};
    facts.udevRulePath = "/usr/lib/udev/rules.d/70-zr-tool-station.rules";
    facts.nameAddresses = {{127, 0, 1, 1}};
    facts.interfaces = {{"lo", {127, 0, 0, 1}, 8}, {"eth0", {192, 168, 2, 5}, 24}};
    return facts;
}

// Only the level Problem counts; a section with notes alone, or with no findings, gives false.
bool HasProblem(const DoctorSection& section) {
    for (const DoctorFinding& finding : section.findings) {
        if (finding.level == Level::Problem) {
            return true;
        }
    }
    return false;
}

TEST(ConnectionDoctor, HealthyMachineHasNoProblemAndNamesTheBroadcastAddress) {
    const std::vector<DoctorSection> sections = RunDoctor(HealthyMachine());
    // One section for each of the six checks that the situations below call singly.
    ASSERT_EQ(sections.size(), 6u);
    for (const DoctorSection& section : sections) {
        EXPECT_FALSE(HasProblem(section)) << section.title;
    }
    // Looks at the finished text, where a good finding is marked "  ok: " and the ids appear as
    // upper-case hex digits without 0x.
    const std::string report = DoctorReportText(sections);
    EXPECT_NE(report.find("  ok: /dev/ttyUSB0: you may open it\n"), std::string::npos) << report;
    EXPECT_NE(report.find("/dev/hidraw1: station (vendor 9966, product AA88)"), std::string::npos);
    EXPECT_EQ(report.find("/dev/hidraw0"), std::string::npos) << "not the station's ids";
    EXPECT_NE(report.find("broadcasts go to 192.168.2.255 (from 192.168.2.5)"), std::string::npos)
        << report;
}

// One row of the table: facts to change, the check to run on them and the finding expected. Rows
// are filled by position, so one that sets absent but names no target writes {} for the target.
struct Situation {
    const char* name;
    // A std::function takes the rows' lambdas as well as a named function such as HeldByMinicom.
    std::function<void(DoctorFacts&)> change;
    // Each row runs a single check, so findings of other sections cannot satisfy or spoil it.
    DoctorSection (*check)(const DoctorFacts&, const DoctorTarget&);
    Level level;
    const char* advice;  // part of the finding that must be there
    // The default stands for no interface named, where a thing that is merely missing is a note.
    DoctorTarget target = {};
    const char* absent = nullptr;  // text no finding of the section may have
};

// Names a station as well as the link, which lets the network check compare its address with the
// computer's subnets.
DoctorTarget Ethernet(Ipv4 station) {
    DoctorTarget target;
    target.kind = DoctorTarget::Kind::Ethernet;
    target.station = station;
    return target;
}

// For targets that need no address or path. With Serial it means the serial link without saying
// which port.
DoctorTarget Kind(DoctorTarget::Kind kind) {
    DoctorTarget target;
    target.kind = kind;
    return target;
}

// Names the port meant, so trouble on another port can stay a note.
DoctorTarget Serial(const char* path) {
    DoctorTarget target;
    target.kind = DoctorTarget::Kind::Serial;
    target.serialPath = path;
    return target;
}

// A lock file of /dev/ttyUSB0 left by zr_gateway of user zrgw, process 4242.
SerialLockFacts Lock(SerialLockFacts::Owner owner) {
    // The flag mine is not set here, so the advice for this lock is "sudo rm" or "sudo kill";
    // MyLock sets it.
    SerialLockFacts lock;
    lock.path = "/run/lock/LCK..ttyUSB0";
    lock.port = "/dev/ttyUSB0";
    lock.pid = 4242;
    lock.program = "zr_gateway";
    lock.user = "zrgw";
    lock.owner = owner;
    return lock;
}

// The same lock file, but written by zr_tool for ann, the user whose groups HealthyMachine lists.
SerialLockFacts MyLock(SerialLockFacts::Owner owner) {
    SerialLockFacts lock = Lock(owner);
    lock.program = "zr_tool";
    lock.user = "ann";
    lock.mine = true;
    // Opening the port clears the user's own lock once its program is not running. Gone and Reused
    // therefore give true, Running gives false.
    lock.removedOnOpen = owner != SerialLockFacts::Owner::Running;
    return lock;
}

// The port held by a program: minicom of this user, process 4242.
void HeldByMinicom(DoctorFacts& f) {
    // The finding quotes this text as it stands, while the command to end the program is made from
    // the two facts below: with holderMine it is "kill 4242", without it "sudo kill 4242".
    f.serialPorts[0].heldBy = "minicom (process 4242, user ann)";
    f.serialPorts[0].holderPid = 4242;
    f.serialPorts[0].holderMine = true;
}

// A problem comes with what mends it: a command to run, or the cable to plug in.
bool NamesAMend(const std::string& text) {
    // One fragment is enough, and "rm /" also matches "sudo rm /run/lock/...". A new kind of
    // advice needs its fragment added here, or the table test rejects the problem that carries it.
    for (const char* mend : {"kill ", "fuser -k ", "rm /", "--local-port ", "sudo cp ",
                             "sudo ip addr add ", "usermod -aG ", "log out and in again",
                             "setfacl ", "chmod ", "udevadm trigger", "plug in", "plug it in"}) {
        if (text.find(mend) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(ConnectionDoctor, SaysWhatToDoInEachSituation) {
    // Several rows share their facts and differ in the target alone. The first two both have no
    // serial port: a note when no interface is named, a problem when the serial link is meant.
    const Situation situations[] = {
        {"no ports, no interface named", [](DoctorFacts& f) { f.serialPorts.clear(); },
         &CheckSerialPorts, Level::Note, "no serial port found: plug in"},
        {"no ports, the serial link meant", [](DoctorFacts& f) { f.serialPorts.clear(); },
         &CheckSerialPorts, Level::Problem, "no serial port found: plug in",
         Kind(DoctorTarget::Kind::Serial)},
        {"port without permission, not in the group",
         [](DoctorFacts& f) {
             // Neither the session nor the account has dialout, so the advice is to join the group
             // and log in again.
             f.serialPorts[0].readable = f.serialPorts[0].writable = false;
             f.sessionGroups = f.accountGroups = {"ann"};
         },
         &CheckSerialPorts, Level::Problem,
         "/dev/ttyUSB0: you may not open it; add yourself to the dialout group: sudo usermod "
         "-aG dialout $USER, then log in again"},
        {"port without permission, added to the group after logging in",
         [](DoctorFacts& f) {
             // Read access alone is not enough to open the port. The account keeps dialout from
             // HealthyMachine and only the session lacks it, which tells the doctor that the user
             // joined after logging in.
             f.serialPorts[0].writable = false;
             f.sessionGroups = {"ann"};
         },
         &CheckSerialPorts, Level::Problem, "added to the dialout group after you logged in"},
        {"port without permission owned by root",
         [](DoctorFacts& f) {
             f.serialPorts[0].readable = false;
             // With the group root the doctor must not suggest joining it, but sends the user to
             // the administrator.
             f.serialPorts[0].group = "root";
         },
         &CheckSerialPorts, Level::Problem, "ask the administrator for read and write access"},
        {"port meant in use", &HeldByMinicom, &CheckSerialPorts, Level::Problem,
         "/dev/ttyUSB0: in use by minicom (process 4242, user ann); close that program first "
         "(kill 4242)",
         Serial("/dev/ttyUSB0")},
        {"port meant held by another user's program, seen by its lock file",
         [](DoctorFacts& f) {
             // The holder is known by its lock file only. As holderMine stays unset, the command
             // offered is "sudo kill 4242".
             f.serialPorts[0].heldBy =
                 "zr_gateway (process 4242, user zrgw, by its lock file /run/lock/LCK..ttyUSB0)";
             f.serialPorts[0].holderPid = 4242;
         },
         &CheckSerialPorts, Level::Problem,
         "/dev/ttyUSB0: in use by zr_gateway (process 4242, user zrgw, by its lock file "
         "/run/lock/LCK..ttyUSB0); close that program first (sudo kill 4242)",
         Serial("/dev/ttyUSB0")},
        {"port meant held by a program that cannot be named",
         [](DoctorFacts& f) { f.serialPorts[0].heldBy = "a program"; }, &CheckSerialPorts,
         Level::Problem, "sudo fuser -k /dev/ttyUSB0 ends it", Serial("/dev/ttyUSB0")},
        {"port whose holder could not be looked for",
         [](DoctorFacts& f) { f.serialPorts[0].holderUnchecked = true; },
         &CheckSerialPorts,
         Level::Note,
         "/dev/ttyUSB0: you may open it, but could not check who holds it",
         {},
         "ok: "},
        {"port held by this console",
         [](DoctorFacts& f) { f.serialPorts[0].heldBy = "this console"; }, &CheckSerialPorts,
         Level::Ok, "/dev/ttyUSB0: held by this console"},
        {"port asked for that is no device",
         [](DoctorFacts& f) {
             // Added behind the healthy port, so the finding has to be about the path meant and
             // not about the first entry.
             f.serialPorts.push_back({"/dev/ttyUSB7", false, false, "", "", false, false});
         },
         &CheckSerialPorts, Level::Problem, "/dev/ttyUSB7: no such device", Serial("/dev/ttyUSB7")},
        {"another user's stale lock file of the port meant",
         [](DoctorFacts& f) { f.serialLocks = {Lock(SerialLockFacts::Owner::Gone)}; },
         &CheckSerialLocks, Level::Problem,
         "lock file /run/lock/LCK..ttyUSB0 was left by zr_gateway (process 4242, user zrgw), "
         "which is no longer running; remove it: sudo rm /run/lock/LCK..ttyUSB0",
         Serial("/dev/ttyUSB0")},
        {"another user's stale lock file, no interface named",
         [](DoctorFacts& f) { f.serialLocks = {Lock(SerialLockFacts::Owner::Gone)}; },
         &CheckSerialLocks, Level::Problem, "remove it: sudo rm /run/lock/LCK..ttyUSB0"},
        {"lock file of a running program on the port meant",
         [](DoctorFacts& f) { f.serialLocks = {Lock(SerialLockFacts::Owner::Running)}; },
         &CheckSerialLocks, Level::Problem,
         "belongs to zr_gateway (process 4242, user zrgw), which is still running: close that "
         "program first (sudo kill 4242)",
         Serial("/dev/ttyUSB0")},
        {"lock file of a running program on another port",
         [](DoctorFacts& f) {
             // Path and port are moved together to ttyS0, as a lock names the device it is for.
             // With ttyUSB0 meant, the running holder is only a note.
             f.serialLocks = {Lock(SerialLockFacts::Owner::Running)};
             f.serialLocks[0].path = "/run/lock/LCK..ttyS0";
             f.serialLocks[0].port = "/dev/ttyS0";
         },
         &CheckSerialLocks, Level::Note, "belongs to zr_gateway (process 4242, user zrgw)",
         Serial("/dev/ttyUSB0")},
        {"a lock file of this console",
         [](DoctorFacts& f) {
             f.serialLocks = {MyLock(SerialLockFacts::Owner::Running)};
             // The owner is running, which would otherwise lead to the advice to close it; this
             // flag turns the finding into ok.
             f.serialLocks[0].thisProcess = true;
         },
         &CheckSerialLocks, Level::Ok, "lock file /run/lock/LCK..ttyUSB0 is this console's own",
         Serial("/dev/ttyUSB0")},
        {"no lock files", [](DoctorFacts&) {}, &CheckSerialLocks, Level::Ok,
         "no lock file holds a serial port"},
        {"station on USB without the rule, from a source checkout",
         [](DoctorFacts& f) {
             f.hidraw[1].openable = false;
             // An empty path means no rule was found. Without a shipped rule either, the copy
             // command names the one in the source tree.
             f.udevRulePath.clear();
         },
         &CheckUsbStation, Level::Problem,
         "but you may not open it; install the udev rule: sudo cp "
         "packaging/udev/70-zr-tool-station.rules /etc/udev/rules.d/"},
        {"rule installed with ZR_Tool under a prefix udev does not read",
         [](DoctorFacts& f) {
             f.hidraw[1].openable = false;
             f.udevRulePath.clear();
             // Once the shipped rule's place is known, the command has to copy from there, and the
             // source tree's path must not appear.
             f.shippedRulePath = "/home/ann/zr/lib/udev/rules.d/70-zr-tool-station.rules";
         },
         &CheckUsbStation,
         Level::Problem,
         "install the udev rule: sudo cp /home/ann/zr/lib/udev/rules.d/70-zr-tool-station.rules "
         "/etc/udev/rules.d/",
         {},
         "packaging/udev"},
        {"station on USB with the rule, not yet applied",
         [](DoctorFacts& f) { f.hidraw[1].openable = false; }, &CheckUsbStation, Level::Problem,
         "unplug the station and plug it in again"},
        {"no station on USB", [](DoctorFacts& f) { f.hidraw.pop_back(); }, &CheckUsbStation,
         Level::Note, "no station on USB (vendor 9966, product AA88)"},
        {"rule missing", [](DoctorFacts& f) { f.udevRulePath.clear(); }, &CheckUdevRule,
         Level::Note, "70-zr-tool-station.rules is not installed"},
        {"port 7500 taken by a program that can be seen",
         [](DoctorFacts& f) {
             // The socket belongs to bob, so the advice is "sudo kill 4242". It also offers the
             // next port, 7501, for waiting on replies.
             f.udpPortSockets = {{"bob", "zr_gateway (process 4242, user bob)", false, 4242}};
         },
         &CheckUdpPort, Level::Problem,
         "port 7500 is taken by zr_gateway (process 4242, user bob): the ethernet link awaits "
         "the station's replies on it; close that program (sudo kill 4242; see: sudo ss -ulpn "
         "'sport = :7500'), or let zr_cli await them on another port: --local-port 7501",
         Ethernet({192, 168, 2, 11})},
        {"port 7500 taken by a program that cannot be seen",
         [](DoctorFacts& f) {
             // With no program name the finding falls back on the user, and says that the program
             // could not be determined.
             f.udpPortSockets = {{"bob", "", false}};
         },
         &CheckUdpPort, Level::Problem,
         "port 7500 is taken by a program of user bob (could not check which",
         Ethernet({192, 168, 2, 11})},
        {"port 7500 held by this console",
         [](DoctorFacts& f) {
             // The third value marks the socket as this console's own, which makes a taken port ok
             // even with a program named.
             f.udpPortSockets = {{"ann", "zr_tool (process 12, user ann)", true}};
         },
         &CheckUdpPort, Level::Ok, "port 7500 is held by this console"},
        {"UDP table unreadable",
         [](DoctorFacts& f) { f.udpTableRead = false; },
         &CheckUdpPort,
         Level::Note,
         "could not check whether port 7500 is free",
         {},
         "ok: "},
        {"only loopback",
         [](DoctorFacts& f) {
             // These interfaces serve three rows: a note when nothing is named, a problem for the
             // ethernet link and a problem for broadcasts.
             f.interfaces = {{"lo", {127, 0, 0, 1}, 8}};
         },
         &CheckNetwork, Level::Note, "no IPv4 address apart from loopback"},
        {"only loopback, the ethernet link meant",
         [](DoctorFacts& f) {
             f.interfaces = {{"lo", {127, 0, 0, 1}, 8}};
         },
         &CheckNetwork, Level::Problem,
         "no IPv4 address apart from loopback: connect it to the station's network to use the "
         "ethernet link and broadcasts, and give it a free address there (for example: sudo ip "
         "addr add <free address>/24 dev <interface>",
         Ethernet({192, 168, 2, 11})},
        {"only loopback, broadcasts meant",
         [](DoctorFacts& f) {
             f.interfaces = {{"lo", {127, 0, 0, 1}, 8}};
         },
         &CheckNetwork, Level::Problem, "sudo ip addr add <free address>/24 dev <interface>",
         Kind(DoctorTarget::Kind::EthernetUdp)},
        {"host name resolves to the network address",
         [](DoctorFacts& f) {
             f.nameAddresses = {{10, 0, 0, 7}};
         },
         &CheckNetwork, Level::Ok, "broadcasts go to 10.0.0.255 (from 10.0.0.7)"},
        {"station on this computer's subnet", [](DoctorFacts&) {}, &CheckNetwork, Level::Ok,
         "the station 192.168.2.11 is on the subnet of eth0 (192.168.2.5/24)",
         Ethernet({192, 168, 2, 11})},
        {"station on a wider subnet",
         [](DoctorFacts& f) {
             f.interfaces[1] = {"enp3s0", {10, 4, 0, 2}, 16};
         },
         &CheckNetwork, Level::Ok, "the station 10.4.7.9 is on the subnet of enp3s0 (10.4.0.2/16)",
         Ethernet({10, 4, 7, 9})},
        {"station off every subnet", [](DoctorFacts&) {}, &CheckNetwork, Level::Problem,
         "the station 10.1.1.9 is on no subnet of this computer (eth0 192.168.2.5/24): its "
         "requests would go to a router, not to the station. Connect this computer to the "
         "station's network and give it a free address there (for example: sudo ip addr add "
         "<free address in 10.1.1.0/24> dev eth0), or give the station an address on this "
         "computer's subnet",
         Ethernet({10, 1, 1, 9})},
    };
    for (const Situation& situation : situations) {
        // The row's name goes into each failure message, because all rows run inside one test.
        SCOPED_TRACE(situation.name);
        // Fresh facts for each row; a shared object would carry one row's change into the next.
        DoctorFacts facts = HealthyMachine();
        situation.change(facts);
        const DoctorSection section = situation.check(facts, situation.target);
        bool found = false;
        // The level is compared only on findings that hold the advice, since a section may have
        // others at another level.
        for (const DoctorFinding& finding : section.findings) {
            if (finding.text.find(situation.advice) != std::string::npos) {
                found = true;
                EXPECT_EQ(finding.level, situation.level) << finding.text;
            }
        }
        EXPECT_TRUE(found) << DoctorReportText({section});
        // Applies to each problem in the section, not just to the one the row looks for: none may
        // leave the user without a next step.
        for (const DoctorFinding& finding : section.findings) {
            if (finding.level == Level::Problem) {
                EXPECT_TRUE(NamesAMend(finding.text)) << finding.text;
            }
        }
        // For an ok or note row, a problem in a neighbouring finding is a failure as well.
        if (situation.level != Level::Problem) {
            EXPECT_FALSE(HasProblem(section)) << DoctorReportText({section});
        }
        if (situation.absent != nullptr) {
            EXPECT_EQ(DoctorReportText({section}).find(situation.absent), std::string::npos)
                << DoctorReportText({section});
        }
    }
}

TEST(ConnectionDoctor, ReportMarksProblems) {
    DoctorFacts facts = HealthyMachine();
    facts.udpPortSockets = {{"bob", "", false}};
    const std::string report = DoctorReportText({CheckUdpPort(facts, Ethernet({10, 0, 0, 9}))});
    // rfind with position 0 matches only at the very start, so the result 0 means the report opens
    // with the section title and the marked finding follows it directly.
    EXPECT_EQ(report.rfind("UDP port\n  PROBLEM: port 7500 is taken", 0), 0u) << report;
}

// Working setups the doctor once called broken: each finding of the case is "ok" or "note", and
// the report has no problem at all (zr_cli --doctor ends 0).
struct WorkingSetup {
    const char* name;
    std::function<void(DoctorFacts&)> change;
    DoctorTarget target;
    // Ok or Note in the rows below; the test takes any level but Ok for a note when it picks the
    // mark.
    Level level;
    const char* finding;           // part of the finding that must be there
    const char* absent = nullptr;  // text the report must not have
};

// GoogleTest finds this by its name and prints the setup's name in messages, instead of the bytes
// of the struct.
void PrintTo(const WorkingSetup& setup, std::ostream* os) {
    *os << setup.name;
}

class ConnectionDoctorWorkingSetup : public ::testing::TestWithParam<WorkingSetup> {};

// Runs all checks through RunDoctor, unlike the table above, so a change meant for one section
// must not raise a problem in another.
TEST_P(ConnectionDoctorWorkingSetup, RaisesNoFalseAlarm) {
    DoctorFacts facts = HealthyMachine();
    GetParam().change(facts);
    const std::vector<DoctorSection> sections = RunDoctor(facts, GetParam().target);
    const std::string report = DoctorReportText(sections);
    // This is the verdict over all sections; the report is printed on failure to show which
    // finding caused it.
    EXPECT_FALSE(DoctorFoundProblem(sections)) << report;
    const char* mark = GetParam().level == Level::Ok ? "  ok: " : "  note: ";
    bool found = false;
    // The finding may be in any section. Each one that holds the text has to have the expected
    // level, and at least one must hold it.
    for (const DoctorSection& section : sections) {
        for (const DoctorFinding& finding : section.findings) {
            if (finding.text.find(GetParam().finding) != std::string::npos) {
                found = true;
                EXPECT_EQ(finding.level, GetParam().level) << finding.text;
            }
        }
    }
    EXPECT_TRUE(found) << report;
    EXPECT_NE(report.find(mark), std::string::npos) << report;
    if (GetParam().absent != nullptr) {
        EXPECT_EQ(report.find(GetParam().absent), std::string::npos) << report;
    }
}

INSTANTIATE_TEST_SUITE_P(
    FalseAlarms, ConnectionDoctorWorkingSetup,
    ::testing::Values(
        WorkingSetup{"stale lock file of the user, which opening removes",
                     [](DoctorFacts& f) { f.serialLocks = {MyLock(SerialLockFacts::Owner::Gone)}; },
                     Serial("/dev/ttyUSB0"), Level::Note,
                     "lock file /run/lock/LCK..ttyUSB0 was left by zr_tool (process 4242, user "
                     "ann), which is no longer running; opening /dev/ttyUSB0 removes it by itself "
                     "(or now: rm /run/lock/LCK..ttyUSB0)"},
        WorkingSetup{"lock whose process number now runs another program",
                     [](DoctorFacts& f) {
                         // Reused means the process number is alive but belongs to another
                         // program, here bash. The lock counts as stale, and nobody is told to
                         // close bash.
                         f.serialLocks = {MyLock(SerialLockFacts::Owner::Reused)};
                         f.serialLocks[0].runningProgram = "bash";
                     },
                     Serial("/dev/ttyUSB0"), Level::Note,
                     "its process number now belongs to bash); opening /dev/ttyUSB0 removes it",
                     "still running"},
        WorkingSetup{"another user's stale lock of a device that is gone",
                     [](DoctorFacts& f) {
                         f.serialLocks = {Lock(SerialLockFacts::Owner::Gone)};
                         f.serialLocks[0].path = "/run/lock/LCK..ttyUSB3";
                         f.serialLocks[0].port = "/dev/ttyUSB3";
                         // This is what makes the lock harmless for now: the same lock of an
                         // existing port is a problem even with no interface named.
                         f.serialLocks[0].portExists = false;
                     },
                     {},
                     Level::Note,
                     "/dev/ttyUSB3 is not there now, so it holds nothing; remove it before that "
                     "device comes back: sudo rm /run/lock/LCK..ttyUSB3"},
        WorkingSetup{"simulated station on a pseudo-terminal",
                     [](DoctorFacts& f) {
                         f.serialPorts.push_back({"/dev/pts/3", true, true, "tty", ""});
                         // A program serving the terminal goes into servedBy, not heldBy. A holder
                         // would have to be closed, whereas closing the server would end the
                         // simulated station.
                         f.serialPorts.back().servedBy = "python3 (process 900, user ann)";
                     },
                     Serial("/dev/pts/3"), Level::Ok,
                     "/dev/pts/3: a pseudo-terminal served by python3 (process 900, user ann); "
                     "you may open it",
                     "close that program"},
        WorkingSetup{"a serial port in use, no interface named",
                     &HeldByMinicom,
                     {},
                     Level::Note,
                     "/dev/ttyUSB0: in use by minicom (process 4242, user ann); close that "
                     "program first (kill 4242)"},
        WorkingSetup{
            "a running program's lock file, no interface named",
            [](DoctorFacts& f) { f.serialLocks = {Lock(SerialLockFacts::Owner::Running)}; },
            {},
            Level::Note,
            "which is still running: close that program first"},
        WorkingSetup{"only loopback, no interface named",
                     [](DoctorFacts& f) {
                         f.interfaces = {{"lo", {127, 0, 0, 1}, 8}};
                     },
                     {},
                     Level::Note,
                     "no IPv4 address apart from loopback"},
        WorkingSetup{"only loopback, the ethernet link to a station on loopback",
                     [](DoctorFacts& f) {
                         f.interfaces = {{"lo", {127, 0, 0, 1}, 8}};
                     },
                     Ethernet({127, 0, 0, 1}), Level::Note,
                     "the ethernet link reaches stations on this computer only"},
        WorkingSetup{
            "UDP port used now and then, no interface named",
            [](DoctorFacts& f) {
                // The last value says the socket is the user's own, as the next row shows: it
                // offers "kill 77" without sudo.
                f.udpPortSockets = {{"ann", "zr_tool (process 77, user ann)", false, 77, true}};
                // The port changed hands while it was looked at. The finding then tells of a
                // program that binds it now and then, rather than of one that holds it.
                f.udpPortUnsteady = true;
            },
            {},
            Level::Note,
            "port 7500 was taken and free in turn while looking (a program binds it now "
            "and then), by zr_tool (process 77, user ann)"},
        WorkingSetup{
            "UDP port taken, no interface named",
            [](DoctorFacts& f) {
                f.udpPortSockets = {{"ann", "zr_tool (process 77, user ann)", false, 77, true}};
            },
            {},
            Level::Note,
            "close that program (kill 77; see"},
        WorkingSetup{"a /16 subnet",
                     [](DoctorFacts& f) {
                         f.interfaces[1] = {"enp3s0", {10, 4, 0, 2}, 16};
                     },
                     {},
                     Level::Note,
                     "the subnet of enp3s0 (10.4.0.2/16) has the broadcast address 10.4.255.255, "
                     "but \"ethernet_udp\" sends to 10.4.0.255 (from 10.4.0.2)",
                     "broadcasts go to"},
        WorkingSetup{"a /16 subnet, broadcasts meant",
                     [](DoctorFacts& f) {
                         f.interfaces[1] = {"enp3s0", {172, 16, 9, 1}, 16};
                     },
                     Kind(DoctorTarget::Kind::EthernetUdp), Level::Note,
                     "has the broadcast address 172.16.255.255"},
        WorkingSetup{"a /24 subnet, broadcasts meant", [](DoctorFacts&) {},
                     Kind(DoctorTarget::Kind::EthernetUdp), Level::Ok,
                     "broadcasts go to 192.168.2.255 (from 192.168.2.5)"}),
    [](const ::testing::TestParamInfo<WorkingSetup>& info) {
        // Test names may hold only letters, digits and underscores, so "a /24 subnet, broadcasts
        // meant" becomes "a__24_subnet__broadcasts_meant". Two setups must still differ after
        // that.
        std::string name;
        for (const char c : std::string(info.param.name)) {
            // The cast is needed because isalnum is undefined for a negative char.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

// A bench with one working interface and nothing else: the interface meant decides, the others
// are information; with none named, what is missing is no problem but a fault still is.
struct Judgement {
    const char* name;
    DoctorTarget target;
    // Section titles in the order RunDoctor returns them, as the vectors are compared element by
    // element.
    std::vector<std::string> problemSections;
};

void PrintTo(const Judgement& j, std::ostream* os) {
    *os << j.name;
}

class ConnectionDoctorJudgement : public ::testing::TestWithParam<Judgement> {};

// All rows judge the same poor bench and only the target changes, so a different result can come
// only from the link meant.
TEST_P(ConnectionDoctorJudgement, OnlyTheInterfaceMeantHasProblems) {
    DoctorFacts facts = HealthyMachine();
    // The port is there but can be neither read nor written. That is a fault rather than something
    // missing, so it counts even when no interface is named.
    facts.serialPorts = {{"/dev/ttyS0", false, false, "dialout", "", false, true}};
    // Leaves dialout out of both lists, so no group membership opens the port to this user.
    facts.sessionGroups = facts.accountGroups = {"ann"};
    facts.hidraw.pop_back();  // no station on USB
    // Loopback alone makes Network the problem for ethernet and for broadcasts; for the other
    // targets it stays a note.
    facts.interfaces = {{"lo", {127, 0, 0, 1}, 8}};
    const std::vector<DoctorSection> sections = RunDoctor(facts, GetParam().target);
    std::vector<std::string> problems;
    for (const DoctorSection& section : sections) {
        if (HasProblem(section)) {
            problems.push_back(section.title);
        }
    }
    // Compares the whole list, so an extra problem section fails just as a missing one does.
    EXPECT_EQ(problems, GetParam().problemSections) << DoctorReportText(sections);
    // The overall verdict has to agree with the sections counted one by one.
    EXPECT_EQ(DoctorFoundProblem(sections), !GetParam().problemSections.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Benches, ConnectionDoctorJudgement,
    ::testing::Values(
        Judgement{"no interface named: the port nobody may open", {}, {"Serial ports"}},
        Judgement{"USB meant", Kind(DoctorTarget::Kind::Usb), {"USB station"}},
        Judgement{"serial meant", Serial("/dev/ttyS0"), {"Serial ports"}},
        Judgement{"ethernet meant", Ethernet({192, 168, 2, 11}), {"Network"}},
        Judgement{"broadcasts meant", Kind(DoctorTarget::Kind::EthernetUdp), {"Network"}}),
    [](const ::testing::TestParamInfo<Judgement>& info) {
        // The same replacement as for the setups above: "USB meant" becomes "USB_meant".
        std::string name;
        for (const char c : std::string(info.param.name)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

}  // namespace
