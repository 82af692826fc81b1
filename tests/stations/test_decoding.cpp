/*
 * Checks how the bytes of a station's reply turn into stored values, console messages, samples,
 * curve drawings and queued commands. Most tests build a Reply, pass it through the fixture's
 * Decode and then look at the state and at what the fakes recorded. State, console and curve last
 * for one whole test, so later replies build on earlier ones and the order of the calls matters.
 * Notices and refusals are table-driven per model, and the hot-air tests add builders for profiles
 * and run progress. The closing tests call DecodeReply directly to show that its findings stand
 * without a console.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <numeric>

#include <QColor>
#include <QStringList>

#include "decoding.h"
#include "fake_console.h"
#include "model_name.h"
#include "model_table.h"
#include "profile_series.h"
#include "reply_builder.h"

namespace {

// Bit 1 of the second flag byte; bit 0 of that byte carries the unit.
constexpr uint8_t kCh1On = 0x02;

// GoogleTest builds a new fixture for each test, so counts start from zero. The one-argument
// Decode uses the model member, which hot-air tests change before decoding.
class Decoding : public ::testing::Test {
  protected:
    void Decode(StationModel model, const Reply& reply) {
        DecodeOnto(console, model, state, reply.data(), reply.size(), curve);
    }
    void Decode(const Reply& reply) { Decode(model, reply); }
    const StationRecord& r() const { return state.record; }

    StationModel model = StationModel::Di3420;
    StationState state;
    FakeConsole console;
    RecordingCurve curve;
};

// Five replies give three posts: the first 0, then 1 when the flag turns on, then 0 when it goes
// off again. The fake console already reports unit 0 at the start, so the first post shows that
// the change is judged against the state and not against the console.
TEST_F(Decoding, FirstPositiveReplyPostsTheUnitEvenInCelsius) {
    Decode(Reply('5', '1'));
    EXPECT_EQ(console.unitPosts, std::vector<int>{kUnitCelsius});
    Decode(Reply('1', '0'));
    EXPECT_EQ(console.unitPosts.size(), 1u) << "same unit: no second post";
    Decode(Reply('1', '0', 0, 0x01));
    Decode(Reply('1', '0', 0, 0x01));
    Decode(Reply('1', '0', 0, 0x00));
    EXPECT_EQ(console.unitPosts, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(console.tempUnit, 0);
}

TEST_F(Decoding, EachContainerRemembersItsOwnUnit) {
    StationState other;
    Decode(Reply('1', 'A'));
    // The length 5 is a reply without data: two code characters and three flag bytes. The
    // temporary Reply lives until the end of the full expression, so its data() pointer stays
    // valid through the call.
    DecodeOnto(console, StationModel::Ri7640, other, Reply('1', 'A').data(), 5, curve);
    EXPECT_EQ(console.unitPosts.size(), 2u);
}

// The channel state comes from the flag byte, not from the '2' or '3' of the code: a "21" reply
// cut before that byte leaves the channel off in ShortRepliesReadMissingBytesAsZero.
TEST_F(Decoding, SwitchOnReplyChecksOpenAtOnce) {
    Decode(Reply('2', '1', 0, kCh1On));
    EXPECT_EQ(r().channelOn[0], 1);
    Decode(Reply('3', '1', 0, 0));
    EXPECT_EQ(r().channelOn[0], 0);
}

TEST_F(Decoding, StatusFlagsOfEveryReply) {
    // A: pen, suction gun. B: unit, channels on 1 and 3, locks 2 and 3, tone off. Tools 3 and 15.
    Decode(Reply('Z', 'Z', 0x05, 0b1110'1011, 0xF3));
    // Reading 1110'1011 from bit 0 up gives unit 1, channels 1, 0, 1, locks 0, 1, 1 and tone off
    // 1. The last byte, 0xF3, splits into its low half 3 for the first tool and its high half 15
    // for the second.
    EXPECT_EQ(r().penOn, 1);
    EXPECT_EQ(r().suctionGunOn, 1);
    EXPECT_EQ(r().unit, 1);
    EXPECT_EQ(r().channelOn, (std::array<int, 3>{1, 0, 1}));
    EXPECT_EQ(r().channelLocked, (std::array<int, 3>{0, 1, 1}));
    EXPECT_EQ(r().keypadToneOff, 1);
    EXPECT_EQ(r().toolType, (std::array<int, 2>{3, 15}));
}

TEST_F(Decoding, StatusReplyStoresAndRecordsChannelsOneTwoThree) {
    Reply reply('1', '0');
    // Channels travel in the order three, two, one, so 9, 8, 7 is stored as 7, 8, 9 and the words
    // 300, 200, 100 as 100, 200, 300. The byte 55 is the air flow, and the temperatures start
    // after eleven data bytes.
    reply.Data({0, 9, 8, 7, 55}).Zeros(6).Word(300).Word(200).Word(100);
    Decode(reply);
    EXPECT_EQ(r().runState, (std::array<int, 3>{7, 8, 9}));
    EXPECT_EQ(r().temperature, (std::array<int, 3>{100, 200, 300}));
    EXPECT_EQ(r().airFlow, 0) << "air flow is the hot-air station's only";
    ASSERT_EQ(console.samples.size(), 1u);
    EXPECT_EQ(console.samples[0], (std::array<uint16_t, 3>{100, 200, 300}));

    Decode(StationModel::Ri7640, reply);
    EXPECT_EQ(r().airFlow, 55);
}

TEST_F(Decoding, ShortRepliesReadMissingBytesAsZero) {
    // Bytes beyond the given length must not be read, whatever they hold.
    Reply reply('1', '0', 0, 0, 0);
    reply.Data({0, 1, 2, 3}).Zeros(7).Data({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // Values other than zero are planted so that a field left untouched would show up; the cut
    // reply has to overwrite them with 0.
    state.record.temperature = {5, 5, 5};
    // Five header bytes and eleven data bytes end just before the temperatures. Reading on would
    // find 0xFFFF instead of 0, yet a sample is still recorded, made of zeros.
    DecodeOnto(console, model, state, reply.data(), 5 + 11, curve);
    EXPECT_EQ(r().runState, (std::array<int, 3>{3, 2, 1}));
    EXPECT_EQ(r().temperature, (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(console.samples.back(), (std::array<uint16_t, 3>{0, 0, 0}));

    // Flags cut off: all zero.
    DecodeOnto(console, model, state, Reply('2', '1', 0, 0xFF, 0xFF).data(), 3, curve);
    EXPECT_EQ(r().channelOn[0], 0);
    EXPECT_EQ(r().toolType[0], 0);
    // Nothing at all.
    DecodeOnto(console, model, state, nullptr, 10, curve);
    DecodeOnto(console, model, state, reply.data(), -4, curve);
    RefusalOnto(console, model, nullptr, 0);
    EXPECT_EQ(console.messages.back(), (ShownMessage{"", 3}));
}

TEST_F(Decoding, SolderingReadBacks) {
    // Offsets are signed bytes: 0xFB is 251 - 256 = -5 and lands at index 2, since the last
    // channel is sent first.
    Decode(Reply('1', 'B').Data({0xFB, 0x00, 0x14}));  // channel 3, 2, 1
    EXPECT_EQ(r().tempOffset, (std::array<int, 3>{20, 0, -5}));
    Decode(Reply('1', 'C').Data({1, 2, 3}));
    EXPECT_EQ(r().shutdownDelay, (std::array<int, 3>{3, 2, 1}));
    Decode(Reply('1', 'D').Data({10, 20, 30}).Word(330).Word(320).Word(310));
    EXPECT_EQ(r().standbyDelay, (std::array<int, 3>{30, 20, 10}));
    EXPECT_EQ(r().standbyTemp, (std::array<int, 3>{310, 320, 330}));
    // The row for shortcutTemp[1] comes before the one for shortcutTemp[0], and each row runs from
    // index 2 down to 0.
    Decode(Reply('1', 'F').Word(23).Word(22).Word(21).Word(13).Word(12).Word(11));
    EXPECT_EQ(r().shortcutTemp[0], (std::array<int, 3>{11, 12, 13}));
    EXPECT_EQ(r().shortcutTemp[1], (std::array<int, 3>{21, 22, 23}));
    // Limits come in pairs, upper before lower, starting with channel three: 833 and 133 go to
    // index 2, 811 and 111 to index 0.
    Decode(Reply('1', 'J').Word(833).Word(133).Word(822).Word(122).Word(811).Word(111));
    EXPECT_EQ(r().tempUpper, (std::array<int, 3>{811, 822, 833}));
    EXPECT_EQ(r().tempLower, (std::array<int, 3>{111, 122, 133}));
    EXPECT_TRUE(console.messages.empty());
}

// The "1A" read-back carries the language as a number, the "43" echo as a digit character. A value
// outside the accepted pair leaves the stored language alone, so the 2 does not replace the 1.
TEST_F(Decoding, LanguageAcceptsOnlyItsTwoValues) {
    Decode(Reply('1', 'A').Data({1}));
    EXPECT_EQ(r().language, 1);
    Decode(Reply('1', 'A').Data({2}));
    EXPECT_EQ(r().language, 1);
    Decode(Reply('4', '3').Text("0"));
    EXPECT_EQ(r().language, 0);
    Decode(Reply('4', '3').Data({1}));
    EXPECT_EQ(r().language, 0) << "\"43\" carries a character";
}

// The sub code picks the channel, '1' meaning index 0, and the numbers are fixed-width text
// without separators. "030200" splits into a delay of 30 and a temperature of 200, and "450150"
// into upper 450 and lower 150. "350200160" is stored back to front as 160, 200, 350.
TEST_F(Decoding, SolderingEchoesOfParameterCommands) {
    Decode(Reply('6', '1').Text("-05"));
    Decode(Reply('6', '2').Text("020"));
    EXPECT_EQ(r().tempOffset[0], -5);
    EXPECT_EQ(r().tempOffset[1], 20);
    Decode(Reply('6', '1').Text("+07"));
    EXPECT_EQ(r().tempOffset[0], -5) << "unknown sign leaves the field";
    Decode(Reply('7', '2').Text("120"));
    EXPECT_EQ(r().shutdownDelay[1], 120);
    Decode(Reply('9', '1').Text("030200"));
    EXPECT_EQ(r().standbyDelay[0], 30);
    EXPECT_EQ(r().standbyTemp[0], 200);
    Decode(Reply('B', '1').Text("350200160"));
    EXPECT_EQ(r().shortcutTemp[0], (std::array<int, 3>{160, 200, 350}));
    Decode(Reply('C', '2').Text("450150"));
    EXPECT_EQ(r().tempUpper[1], 450);
    EXPECT_EQ(r().tempLower[1], 150);
    EXPECT_EQ(console.messages, (std::vector<ShownMessage>{{"set shortcut success ", 3}}))
        << "only the 3480 confirms limits";
}

// One reply and the exact messages it should raise; an empty list means that the reply must stay
// silent.
struct NoticeCase {
    StationModel model;
    char group;
    char sub;
    std::vector<ShownMessage> shown;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NoticeCase. It names the failing case by model and code.
void PrintTo(const NoticeCase& c, std::ostream* os) {
    *os << ModelName(c.model) << "_" << c.group << c.sub;
}

class Notices : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(Notices, ShownForTheReply) {
    const NoticeCase& c = GetParam();
    StationState state;
    FakeConsole console;
    RecordingCurve curve;
    // Nine digits fill both the two limits of a 'C' reply and the three temperatures of a
    // soldering 'B' reply. The hot-air 'B' reply is longer, but just the messages are checked
    // here.
    const Reply reply = Reply(c.group, c.sub).Text("450150450");
    DecodeOnto(console, c.model, state, reply.data(), reply.size(), curve);
    EXPECT_EQ(console.messages, c.shown);
}

using M = StationModel;
// The Ri7640 notices last 5 seconds, and for groups 'B', '2' and '3' it speaks up for sub code '3'
// but not for the others tried. The reset notice lasts 5 seconds on the Ro3310 too, although its
// save notices take 3. Cases "C7" and "BX" show that a sub code naming no channel still brings the
// notice.
INSTANTIATE_TEST_SUITE_P(
    PerModel, Notices,
    ::testing::Values(NoticeCase{M::Ro3310, '0', '0', {{"reset factory success ", 5}}},
                      NoticeCase{M::Ri7640, '0', '0', {{"reset factory success ", 5}}},
                      NoticeCase{M::Da3480, 'C', '1', {{"set tempe upper&lower success ", 3}}},
                      NoticeCase{M::Da3480, 'C', '7', {{"set tempe upper&lower success ", 3}}},
                      NoticeCase{M::Di3420, 'C', '1', {}},
                      NoticeCase{M::Di3420, 'B', 'X', {{"set shortcut success ", 3}}},
                      NoticeCase{M::Ro3310, 'F', '1', {{"save system parameter success", 3}}},
                      NoticeCase{M::Ro3310, 'F', '2', {{"save function parameter success", 3}}},
                      NoticeCase{M::Ri7640, 'F', '1', {{"save system parameter success", 5}}},
                      NoticeCase{M::Ri7640, 'F', '2', {{"save function parameter success", 5}}},
                      NoticeCase{M::Ri7640, 'B', '3', {{"set shortcut success ", 5}}},
                      NoticeCase{M::Ri7640, 'B', '1', {}},
                      NoticeCase{M::Ri7640, '2', '3', {{"run ...", 5}}},
                      NoticeCase{M::Ri7640, '2', '1', {}},
                      NoticeCase{M::Ri7640, '3', '3', {{"stop ...", 5}}},
                      NoticeCase{M::Ri7640, '3', 'C', {}}));

// On this station the values belong to sub code '3', index 2. Echoes with sub code '1' are sent
// after or beside the real ones to prove that they neither fill index 0 nor overwrite what is
// stored.
TEST_F(Decoding, HotAirCountsOnlyItsOwnSubCode) {
    model = StationModel::Ri7640;
    Decode(Reply('6', '3').Text("-07"));
    EXPECT_EQ(r().tempOffset[2], -7);
    Decode(Reply('6', '1').Text("010"));
    EXPECT_EQ(r().tempOffset, (std::array<int, 3>{0, 0, -7}));
    Decode(Reply('C', '3').Text("450100"));
    Decode(Reply('C', '1').Text("300300"));
    EXPECT_EQ(r().tempUpper, (std::array<int, 3>{0, 0, 450}));
    EXPECT_EQ(r().tempLower, (std::array<int, 3>{0, 0, 100}));
    Decode(Reply('A', '3').Text("600"));
    EXPECT_EQ(r().workTime, 600);
    Decode(Reply('A', '1').Text("100"));
    EXPECT_EQ(r().workTime, 600);
    // Plants a run in progress. "23" must clear the recorded times but leave the sample count at
    // 6, while "2C" must leave the times as they are.
    state.record.runTimes[5] = 9;
    state.record.runSampleCount = 6;
    Decode(Reply('2', 'C'));
    EXPECT_EQ(r().runTimes[5], 9) << "pen on does not clear the run";
    Decode(Reply('2', '3'));
    EXPECT_EQ(r().runTimes[5], 0);
    EXPECT_EQ(r().runSampleCount, 6);
}

TEST_F(Decoding, HotAirReadBacks) {
    model = StationModel::Ri7640;
    // The first byte is the offset that counts, 0xF6 being 246 - 256 = -10. The other two are
    // filled with values that would show if they were stored.
    Decode(Reply('1', 'B').Data({0xF6, 0x11, 0x22}));
    EXPECT_EQ(r().tempOffset, (std::array<int, 3>{0, 0, -10}));
    Decode(Reply('1', 'E').Data({50, 60, 80}).Word(400).Word(300).Word(200));
    EXPECT_EQ(r().hotShortcutAir, (std::array<int, 3>{80, 60, 50}));
    EXPECT_EQ(r().hotShortcutTemp, (std::array<int, 3>{200, 300, 400}));
    Decode(Reply('1', 'G').Word(900));
    EXPECT_EQ(r().workTime, 900);
    // The text holds three air values of two digits, then three temperatures of three digits, each
    // group last entry first. So 50, 50, 80 becomes 80, 50, 50, and 400, 300, 200 becomes 200,
    // 300, 400.
    Decode(Reply('B', '3').Text("505080400300200"));
    EXPECT_EQ(r().hotShortcutAir, (std::array<int, 3>{80, 50, 50}));
    EXPECT_EQ(r().hotShortcutTemp, (std::array<int, 3>{200, 300, 400}));
    Decode(Reply('4', '4'));
    EXPECT_EQ(curve.grids, 1);
    // At least one redraw is required; the exact number is left open.
    EXPECT_GE(curve.invalidations, 1);
}

// The version stops at 12 characters, while the serial number takes all 14 sent here and ends
// early at a zero byte, which keeps the junk behind it out.
TEST_F(Decoding, IdentityTexts) {
    Decode(Reply('S', '1').Text("V1.02-ABCDEFGH"));  // longer than the 12 bytes read
    EXPECT_EQ(state.versionText, "V1.02-ABCDEF");
    Decode(Reply('S', '2').Text("SN12").Data({0}).Text("junk-junk"));
    EXPECT_EQ(state.serialText, "SN12");
    Decode(Reply('S', '2').Text("12345678901234"));
    EXPECT_EQ(state.serialText, "12345678901234");
    Decode(Reply('S', '1'));
    EXPECT_EQ(state.versionText, "") << "a reply without text empties it";
}

struct ErrorCase {
    StationModel model;
    const char* code;
    const char* text;
    int seconds;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
    *os << ModelName(c.model) << "_code" << c.code;
}

class ReplyErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ReplyErrors, ShowTheCodeText) {
    const ErrorCase& c = GetParam();
    FakeConsole console;
    // A refusal has no flag bytes: the two characters of the refused command are followed directly
    // by the two of the error code.
    const uint8_t refused[] = {'5', '1', static_cast<uint8_t>(c.code[0]),
                               static_cast<uint8_t>(c.code[1])};
    RefusalOnto(console, c.model, refused, 4);
    ASSERT_EQ(console.messages.size(), 1u);
    EXPECT_EQ(console.messages[0], (ShownMessage{c.text, c.seconds}));
}

// Codes without a text of their own show "error" on the Ri7640 and an empty message on the
// soldering models tried. "x4" yields no text although "04" has one, so both characters have to
// match.
INSTANTIATE_TEST_SUITE_P(
    PerModel, ReplyErrors,
    ::testing::Values(ErrorCase{M::Di3420, "00", "command undefinition", 3},
                      ErrorCase{M::Ro3310, "01", "command's param error", 3},
                      ErrorCase{M::Da3480, "02", "command's data length error", 3},
                      ErrorCase{M::Di3420, "03", "command can't execute", 3},
                      ErrorCase{M::Ri7640, "04", "command's data not in range", 5},
                      ErrorCase{M::Di3420, "05", "", 3}, ErrorCase{M::Ri7640, "07", "error", 5},
                      ErrorCase{M::Da3480, "08", "S-E ", 3}, ErrorCase{M::Ri7640, "09", "H-E ", 5},
                      ErrorCase{M::Ro3310, "10", "", 3}, ErrorCase{M::Ri7640, "0A", "error", 5},
                      ErrorCase{M::Di3420, "x4", "", 3}));

// Profile data "D2" and run progress "1H" of the hot-air station.
class HotAirProfile : public Decoding {
  protected:
    // Sets the inherited member, so the one-argument Decode treats replies as this station's.
    HotAirProfile() { model = StationModel::Ri7640; }

    // "D2" with profile number, point count, total time and points (time, temperature, air).
    static Reply Profile(const char* number, int count, int total,
                         std::initializer_list<std::array<int, 3>> points) {
        // The time in each point is that segment's duration, not its moment on the curve, so the
        // durations should add up to the total.
        Reply reply('D', '2');
        reply.Text(number).Data({count}).Word(total);
        for (const auto& p : points) {
            reply.Word(p[0]).Word(p[1]).Data({p[2]});
        }
        return reply;
    }
    // The time is sent in tenths of a second: 95 means 9.5 s, which the curve counts as 9.
    static Reply Run(int profile, int tenths, int temperature = 250, int air = 60) {
        return Reply('1', 'H').Data({profile}).Word(temperature).Data({air}).Word(tenths);
    }
};

// The durations 10, 20, 30 are stored as sent but drawn as 0, 10, 30, 60, because a starting point
// is put in front. With a first temperature of 150 that point sits at 100. 0xFFF6 is -10 as a
// signed word and becomes 0. Profile 7 differs from the remembered -1, so the change flag is set,
// and the old run's 12 samples are dropped from the count.
TEST_F(HotAirProfile, DrawsDurationsAsCumulativeTimes) {
    state.lastProfile = -1;
    state.record.runSampleCount = 12;
    Decode(Profile("07", 3, 60, {{10, 150, 50}, {20, 250, 60}, {30, 0xFFF6, 70}}));
    EXPECT_EQ(r().profileNumber, 7);
    EXPECT_EQ(state.lastProfile, 7);
    EXPECT_EQ(r().profileChanged, 1);
    EXPECT_EQ(r().profilePointCount, 3);
    EXPECT_EQ(r().profileTotalTime, 60);
    EXPECT_EQ(r().runSampleCount, 0);
    EXPECT_EQ(r().profileTime, (std::array<int, 9>{10, 20, 30}));
    EXPECT_EQ(r().profileTemp, (std::array<int, 9>{150, 250, 0})) << "negative reads as 0";
    EXPECT_EQ(r().profileAir, (std::array<int, 9>{50, 60, 70}));

    EXPECT_EQ(curve.scales, (std::vector<std::pair<int, int>>{{kUnitCelsius, 60}}));
    ASSERT_EQ(curve.series.size(), 1u);
    const auto& s = curve.series[0];
    EXPECT_EQ(s.colour, qRgb(255, 0, 0));
    EXPECT_EQ(s.redrawGrid, 1);
    EXPECT_EQ(s.times, (std::vector<int>{0, 10, 30, 60}));
    EXPECT_EQ(s.temps, (std::vector<int>{100, 150, 250, 0}));
    EXPECT_TRUE(console.messages.empty());
}

// A single point still draws a line of two, and the added starting point takes 0 here instead of
// 100.
TEST_F(HotAirProfile, StartsAtZeroWhenTheFirstTemperatureIsZero) {
    Decode(Profile("02", 1, 30, {{30, 0, 50}}));
    ASSERT_EQ(curve.series.size(), 1u);
    EXPECT_EQ(curve.series[0].temps, (std::vector<int>{0, 0}));
}

TEST_F(HotAirProfile, SameProfileAgainDoesNotAskForReselection) {
    state.lastProfile = 7;
    state.record.profileChanged = 0;
    Decode(Profile("07", 1, 30, {{30, 200, 50}}));
    EXPECT_EQ(r().profileChanged, 0);
}

// Each reply fails for a different reason: no points and no time, a total of 901 s against the
// limit of 900, then ten points where the record holds nine. The first two leave the scale unset.
// The third sets it but draws no series.
TEST_F(HotAirProfile, UnusableProfiles) {
    Decode(Profile("03", 0, 0, {}));
    EXPECT_EQ(console.messages.back(), (ShownMessage{"profile is null ", 5}));
    EXPECT_EQ(curve.grids, 1);
    EXPECT_TRUE(curve.scales.empty());

    Decode(Profile("03", 2, 901, {{450, 200, 50}, {451, 200, 50}}));
    EXPECT_EQ(console.messages.back(), (ShownMessage{"set xy error time >900 s ", 5}));
    EXPECT_TRUE(curve.scales.empty());

    Decode(Profile("03", 10, 100, {}));
    EXPECT_EQ(curve.scales.size(), 1u) << "scaled before the point count is looked at";
    EXPECT_EQ(curve.grids, 2);
    EXPECT_TRUE(curve.series.empty());
    // Zeros also mean that nothing of the previous reply's 200s is left behind.
    EXPECT_EQ(r().profileTemp, (std::array<int, 9>{}));

    // Cut right after the point count: total time reads 0.
    const Reply cut = Profile("03", 2, 100, {});
    // Taking off two bytes removes the total time word. The count still says 2, so a zero total is
    // enough for the profile to be treated as empty.
    DecodeOnto(console, model, state, cut.data(), cut.size() - 2, curve);
    EXPECT_EQ(console.messages.back(), (ShownMessage{"profile is null ", 5}));
}

// A negative result from SetScale is reported, but the profile is drawn all the same.
TEST_F(HotAirProfile, RefusedScaleStillDraws) {
    curve.scaleResult = -2;
    Decode(Profile("04", 1, 30, {{30, 200, 50}}));
    EXPECT_EQ(console.messages.back(), (ShownMessage{"set xy error", 5}));
    EXPECT_EQ(curve.series.size(), 1u);
}

// The run belongs to the remembered profile 4, so no profile read is asked for. The sample at 0 s
// is not stored, 1 and 2 are, and 9 is dropped for lying 7 s past the last accepted one. Two
// series from four replies show that a dropped sample draws nothing, and the second series holds
// the whole run so far.
TEST_F(HotAirProfile, RunTimesZeroOneTwoNine) {
    state.lastProfile = 4;
    for (int seconds : {0, 1, 2, 9}) {
        Decode(Run(4, seconds * 10 + 5, 200 + seconds));
    }
    EXPECT_EQ(r().runSampleCount, 2);
    EXPECT_EQ(r().runTimes[0], 1);
    EXPECT_EQ(r().runTimes[1], 2);
    EXPECT_EQ(r().runTemps[1], 202);
    EXPECT_EQ(r().runTime, 9) << "the dropped sample is still the shown progress";
    EXPECT_EQ(r().runTimeTenths, 95) << "the record keeps the tenths the page drops";
    EXPECT_EQ(r().runAir, 60);
    ASSERT_EQ(curve.series.size(), 2u);
    EXPECT_EQ(curve.series[1].colour, qRgb(0, 255, 0));
    EXPECT_EQ(curve.series[1].redrawGrid, 0);
    EXPECT_EQ(curve.series[1].times, (std::vector<int>{1, 2}));
    EXPECT_TRUE(console.samples.empty()) << "run progress is not recorded";
    EXPECT_EQ(state.sequenceIndex, -1) << "same profile: nothing queued";
}

// Jumps are measured from the last accepted time, not the last one received. After 15 is dropped
// the reference is still 6, which is why 8 is taken, and 13 is then compared with 8.
TEST_F(HotAirProfile, SkippedJumpThenContinues) {
    state.lastProfile = 4;
    // 15 jumps 9 s ahead; 13 is exactly 5 s on and taken, 19 is 6 s on and dropped.
    for (int seconds : {0, 2, 4, 6, 15, 8, 13, 19}) {
        Decode(Run(4, seconds * 10));
    }
    ASSERT_EQ(r().runSampleCount, 5);
    EXPECT_EQ((std::vector<int>(r().runTimes.begin(), r().runTimes.begin() + 5)),
              (std::vector<int>{2, 4, 6, 8, 13}));
}

// The record holds 900 samples. Storing the last one brings the count back to 0, so the next
// sample overwrites entry 0 while entry 1 keeps its old value of 2.
TEST_F(HotAirProfile, The901stSampleGoesToIndexZero) {
    state.lastProfile = 4;
    for (int t = 1; t <= 900; ++t) {
        Decode(Run(4, t * 10, t % 500));
    }
    EXPECT_EQ(r().runSampleCount, 0);
    EXPECT_EQ(r().runTimes[899], 900);
    Decode(Run(4, 9010, 321));
    EXPECT_EQ(r().runSampleCount, 1);
    EXPECT_EQ(r().runTimes[0], 901);
    EXPECT_EQ(r().runTemps[0], 321);
    EXPECT_EQ(r().runTimes[1], 2);
}

TEST_F(HotAirProfile, OtherProfileQueuesItsReadIntoAnIdleSequence) {
    state.lastProfile = 2;
    // Measured from 50, a sample at 52 s would be accepted; the count of 0 below therefore proves
    // that the reference was reset.
    state.lastRunTime = 50;
    Decode(Run(4, 520));
    // An idle sequence has index -1. Queuing writes the read command, "CD2" plus the profile as
    // two digits, at entry 0, ends it with "END" and sets the index to 0.
    EXPECT_EQ(state.sequenceIndex, 0);
    EXPECT_EQ(state.commandSequence[0], "CD204");
    EXPECT_EQ(state.commandSequence[1], "END");
    EXPECT_EQ(r().runSampleCount, 0) << "the accepted time restarted at 0, 52 s is a jump";
    EXPECT_EQ(r().profileNumber, 4);
    EXPECT_EQ(state.lastProfile, 2) << "only the profile reply changes it";
}

// The read replaces the "END" at entry 3, and a new "END" goes to entry 4 over the stale text. The
// index stays at 2, so the command under way keeps its place.
TEST_F(HotAirProfile, OtherProfileQueuesAtTheEndOfAPendingSequence) {
    state.lastProfile = -1;
    const QStringList pending{"C33", "C441", "C1H", "END", "stale"};
    for (int i = 0; i < pending.size(); ++i) {
        state.commandSequence[i] = pending[i];
    }
    state.sequenceIndex = 2;
    Decode(Run(4, 10));
    EXPECT_EQ(state.sequenceIndex, 2);
    EXPECT_EQ(state.commandSequence[2], "C1H");
    EXPECT_EQ(state.commandSequence[3], "CD204");
    EXPECT_EQ(state.commandSequence[4], "END");

    // Asked again before the profile arrived: already queued, nothing grows.
    Decode(Run(4, 20));
    EXPECT_EQ(state.commandSequence[4], "END");
    EXPECT_EQ(state.commandSequence[5], "");

    // Another profile's read on the way: left as it is.
    Decode(Run(9, 30));
    EXPECT_EQ(state.commandSequence[3], "CD204");
    EXPECT_EQ(state.commandSequence[4], "END");
}

// With "END" at entry 33 the walk finds no end and must leave the sequence unchanged. With "END"
// at entry 31 the read goes there and the new "END" to entry 32, so the array needs room for one
// entry past the walk.
TEST_F(HotAirProfile, PendingSequenceWithoutEndIsWalkedOnlyToEntry31) {
    state.lastProfile = -1;
    for (auto& entry : state.commandSequence) {
        entry = "C1H";
    }
    state.commandSequence[33] = "END";
    state.sequenceIndex = 0;
    Decode(Run(4, 10));
    for (const auto& entry : state.commandSequence) {
        EXPECT_NE(entry, "CD204");
    }

    // An "END" at entry 31 still gets its follow-up inside the array.
    state.commandSequence[31] = "END";
    state.sequenceIndex = 30;
    Decode(Run(4, 20));
    EXPECT_EQ(state.commandSequence[31], "CD204");
    EXPECT_EQ(state.commandSequence[32], "END");

    // An index past the walked entries queues nothing.
    state.commandSequence[40] = "END";
    // The index points right at an "END", so the refusal to queue comes from the position and not
    // from a missing end.
    state.sequenceIndex = 40;
    Decode(Run(5, 30));
    EXPECT_EQ(state.commandSequence[40], "END");
}

// With a count of 0 the null arrays must not be read.
TEST(ProfileSeries, EmptyProfileIsOnePointAtTheOrigin) {
    const ProfileSeries s = BuildProfileSeries(nullptr, nullptr, 0);
    EXPECT_EQ(s.times, std::vector<int>{0});
    EXPECT_EQ(s.temps, std::vector<int>{0});
}

}  // namespace

namespace {

// What a window-less program gets: the findings alone, with no console to show them on.
TEST(DecodingFindings, AreReturnedWithoutAConsole) {
    StationState state;
    Reply status = Reply('1', '0', 0, 0x01);
    status.Data({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Word(300).Word(200).Word(100);
    const ReplyFindings first =
        DecodeReply(StationModel::Di3420, state, status.data(), status.size());
    EXPECT_EQ(first.unitChange, std::optional<int>(kUnitFahrenheit));
    ASSERT_EQ(first.samples.size(), 1u);
    EXPECT_EQ(first.samples[0].ch1, 100);
    EXPECT_EQ(first.samples[0].ch3, 300);
    EXPECT_TRUE(first.messages.empty());
    const ReplyFindings again =
        DecodeReply(StationModel::Di3420, state, status.data(), status.size());
    // Decoding itself stores the unit in the state, so the second call finds no change although
    // the first finding was never applied to a console.
    EXPECT_FALSE(again.unitChange.has_value()) << "same unit: no change found";

    const Reply saved('F', '1');
    const ReplyFindings notice =
        DecodeReply(StationModel::Di3420, state, saved.data(), saved.size());
    ASSERT_EQ(notice.messages.size(), 1u);
    EXPECT_EQ(notice.LastMessage().toStdString(), "save system parameter success");
    // The duration is taken from the model table, so this check follows the table if its value
    // changes.
    EXPECT_EQ(notice.messages[0].seconds, SpecOf(StationModel::Di3420).noticeSeconds);
}

// DecodeReply names the wanted command without touching the sequence, which leaves the caller free
// to queue it or not. QueueFollowUps is the separate step that starts the idle sequence;
// DecodeOnto does both in one go.
TEST(DecodingFindings, ARunOfAnotherProfileAsksForItsReadAndQueuesItOnlyWhenTaken) {
    StationState state;
    state.lastProfile = 3;
    const Reply progress = Reply('1', 'H').Data({7}).Word(150).Data({40}).Word(100);
    const ReplyFindings found =
        DecodeReply(StationModel::Ri7640, state, progress.data(), progress.size());
    ASSERT_EQ(found.followUps.size(), 1u);
    EXPECT_EQ(found.followUps[0].toStdString(), "CD207");
    EXPECT_EQ(state.sequenceIndex, -1) << "decoding alone queues nothing";
    QueueFollowUps(state, found);
    EXPECT_EQ(state.sequenceIndex, 0);
    EXPECT_EQ(state.commandSequence[0].toStdString(), "CD207");
}

}  // namespace
