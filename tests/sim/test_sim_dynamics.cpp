// Temperatures, run states, timers and profile runs move with the injected clock.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "sim_bus.h"
#include "sim_test_bytes.h"

namespace {

using std::chrono::seconds;

int Word(const SimBytes& p, size_t at) {
    return p.at(at) * 256 + p.at(at + 1);
}

class SimDynamicsTest : public ::testing::Test {
  protected:
    SimBytes Ask(const std::string& text) {
        const SimBytes reply = PayloadOf(bus_.Exchange(Request(1, text)));
        EXPECT_EQ(reply.at(1), 'P') << text;
        return reply;
    }
    // Status reply: d[n] sits at payload byte 7 + n.
    int Channel1Temp() { return Word(Ask("C10"), 7 + 15); }
    int Channel1State() { return Ask("C10").at(7 + 3); }
    void Wait(int s) { clock_->Advance(seconds(s)); }

    std::shared_ptr<ManualSimClock> clock_ = std::make_shared<ManualSimClock>();
    SimBus bus_{clock_};
};

TEST_F(SimDynamicsTest, ChannelWarmsToItsSetTemperatureThenCoolsWhenOff) {
    ASSERT_TRUE(bus_.AddStation(3420, 1));
    Ask("C10");  // the first request starts the station's clock
    Ask("C21");
    EXPECT_EQ(Channel1State(), 7);  // Heating
    int last = Channel1Temp();
    EXPECT_EQ(last, 25);
    for (int i = 0; i < 6; ++i) {
        Wait(10);
        const int now = Channel1Temp();
        EXPECT_GT(now, last);
        EXPECT_LE(now, 350);
        last = now;
    }
    EXPECT_EQ(last, 325);  // 5 degrees a second from 25
    Wait(10);
    EXPECT_EQ(Channel1Temp(), 350);
    EXPECT_EQ(Channel1State(), 0);  // Normal

    Ask("C31");
    Wait(10);
    EXPECT_EQ(Channel1Temp(), 320);  // 3 degrees a second
    EXPECT_EQ(Channel1State(), 8);   // Cooling
    Wait(200);
    EXPECT_EQ(Channel1Temp(), 25);
    EXPECT_EQ(Channel1State(), 0);
}

TEST_F(SimDynamicsTest, IdleChannelGoesToStandbyThenSleeps) {
    ASSERT_TRUE(bus_.AddStation(3480, 1));
    Ask("C91001200");  // standby after 1 minute at 200
    Ask("C71001");     // sleep 1 minute later
    Ask("C21");
    Wait(50);
    EXPECT_EQ(Channel1State(), 7);
    Wait(15);
    EXPECT_EQ(Channel1State(), 6);   // Standby from 60 s on
    EXPECT_EQ(Channel1Temp(), 310);  // 325 at 60 s, then down toward 200
    Wait(60);
    EXPECT_EQ(Channel1State(), 1);  // SLP
    Ask("C51350");                  // a command wakes it
    EXPECT_EQ(Channel1State(), 7);
}

TEST_F(SimDynamicsTest, ForcedErrorStateIsReportedAndStopsHeating) {
    ASSERT_TRUE(bus_.AddStation(3420, 1));
    Ask("C21");
    bus_.WithStation(1, [](SimStation& s) { s.SetErrorState(1, 2); });  // H-E
    Wait(10);
    EXPECT_EQ(Channel1State(), 2);
    EXPECT_EQ(Channel1Temp(), 25);
}

TEST_F(SimDynamicsTest, ProfileRunAdvancesTimeTemperatureAndAir) {
    ASSERT_TRUE(bus_.AddStation(7640, 1));
    // Demo profile 1: (60 s, 150, 50), (90 s, 200, 60), (60 s, 250, 70).
    Ask("C441");
    Ask("CD101");
    EXPECT_EQ(Ask("C23").at(5), 0x08);  // hot air on
    EXPECT_EQ(Ask("C1H"), Bytes("01 'P1H' 00 08 01 01 0019 32 0000"));
    int lastTenths = 0;
    for (int i = 0; i < 3; ++i) {
        Wait(1);
        const SimBytes p = Ask("C1H");
        EXPECT_EQ(Word(p, 11), lastTenths + 10);
        lastTenths = Word(p, 11);
    }
    Wait(27);  // 30 s: first point, warmed to 150
    EXPECT_EQ(Ask("C1H"), Bytes("01 'P1H' 00 08 01 01 0096 32 012C"));
    Wait(40);  // 70 s: second point
    EXPECT_EQ(Ask("C1H"), Bytes("01 'P1H' 00 08 01 01 00C8 3C 02BC"));
    const SimBytes status = Ask("C10");
    EXPECT_EQ(status.at(7 + 4), 60);  // air flow of the run
    Wait(141);                        // past the total of 210 s
    const SimBytes end = Ask("C1H");
    EXPECT_EQ(end.at(5), 0x00);  // hot air off again
    EXPECT_EQ(Word(end, 11), 2100);
}

TEST_F(SimDynamicsTest, RunNeedsProfileModeAndStopsWithC33) {
    ASSERT_TRUE(bus_.AddStation(7640, 1));
    Ask("C53300");
    Ask("C441");
    Ask("C440");  // switched off again
    Ask("C23");   // profile mode off: plain hot air at the set point, no run
    Wait(40);
    const SimBytes plain = Ask("C1H");
    EXPECT_EQ(Word(plain, 11), 0);
    EXPECT_GT(Word(plain, 8), 150);  // toward 300; profile 1 would hold 150 until 60 s
    EXPECT_EQ(plain.at(5) & 0x08, 0x08);
    Ask("C33");
    Ask("C441");
    Ask("C23");
    Wait(5);
    Ask("C33");
    Wait(5);
    EXPECT_EQ(Word(Ask("C1H"), 11), 50);  // stopped where it was
}

TEST_F(SimDynamicsTest, DeletingTheRunningProfileEndsTheRun) {
    ASSERT_TRUE(bus_.AddStation(7640, 1));
    Ask("C441");
    Ask("CD101");
    Ask("C23");
    Wait(5);
    EXPECT_EQ(Ask("CE1010" + std::string(72, '0')).at(1), 'P');
    Wait(5);
    const SimBytes status = Ask("C1H");
    EXPECT_EQ(status.at(5), 0x00);    // hot air off
    EXPECT_EQ(Word(status, 11), 50);  // the run stopped where it was deleted
}

TEST_F(SimDynamicsTest, TimingWorkSwitchesTheHotAirOff) {
    ASSERT_TRUE(bus_.AddStation(7640, 1));
    Ask("CA3010");
    Ask("C23");
    Wait(9);
    EXPECT_EQ(Ask("C10").at(5), 0x08);
    Wait(2);
    EXPECT_EQ(Ask("C10").at(5), 0x00);
}

}  // namespace
