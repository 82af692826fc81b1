/*
 * Checks how request frames are built and how replies are put together from pieces of arbitrary
 * size. MakeReply builds a valid reply, a test may then damage or extend it, and Assemble plays it
 * to AssembleReply through a read step that hands out the chosen piece sizes. When the data runs
 * out the step returns a timeout, so a reply that is too short ends with that code instead of
 * hanging. A reply holds a status byte, a start byte, two length bytes with the high one first,
 * the payload and two CRC bytes.
 */
#include <gtest/gtest.h>
#include <ostream>

#include <algorithm>
#include <cstring>
#include <vector>

#include "link_frame.h"

namespace {

// Takes ints so that tests can mix character and hex constants without narrowing errors; values
// are cut to 8 bits.
std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<uint8_t>(b));
    return v;
}

std::vector<uint8_t> MakeReply(const std::vector<uint8_t>& payload, uint8_t status = kStatusAck) {
    // Six bytes surround the payload: status, start, two for the length and two for the CRC.
    std::vector<uint8_t> reply(payload.size() + 6);
    EXPECT_EQ(BuildReply(status, payload.data(), static_cast<int>(payload.size()), reply.data()),
              static_cast<int>(reply.size()));
    return reply;
}

// Feeds `data` to AssembleReply in pieces of the given sizes (the last size repeats).
LinkResult Assemble(const std::vector<uint8_t>& data, std::vector<int> pieces,
                    std::vector<uint8_t>* payload = nullptr, int* length = nullptr,
                    int* steps = nullptr) {
    size_t pos = 0;
    size_t piece = 0;
    int calls = 0;
    ReadStep step = [&](uint8_t* at, int room) -> LinkResult {
        ++calls;
        if (pos >= data.size())
            return link_result::kTimeout;
        // Once the list is used up its last size repeats: {4, 10, 7} gives 4, 10, 7, 7 and so on.
        // The list must not be empty.
        int size = pieces[std::min(piece, pieces.size() - 1)];
        ++piece;
        // A piece is also limited by the room AssembleReply offers and by the bytes left, so 256
        // stands for "as much as fits".
        size = std::min({size, room, static_cast<int>(data.size() - pos)});
        std::memcpy(at, data.data() + pos, static_cast<size_t>(size));
        pos += static_cast<size_t>(size);
        return size;
    };
    std::vector<uint8_t> out(LINK_PAYLOAD_MAX);
    // The -1 shows whether a length was stored. On failure it stays -1, and the payload handed
    // back is empty.
    int n = -1;
    const LinkResult r = AssembleReply(step, out.data(), &n);
    if (payload)
        *payload = std::vector<uint8_t>(out.begin(), out.begin() + std::max(n, 0));
    if (length)
        *length = n;
    if (steps)
        *steps = calls;
    return r;
}

TEST(Crc16, CheckValueAndExampleFrame) {
    const char* check = "123456789";
    // The digits 1 to 9 as text are the customary input for comparing CRC implementations.
    EXPECT_EQ(ComputeCrc16(reinterpret_cast<const uint8_t*>(check), 9), 0x4B37);

    const auto payload = Bytes({0x01, 'C', '4', '3', '0'});
    uint8_t frame[kFrameMaxSize];
    ASSERT_EQ(BuildFrame(payload.data(), 5, frame), 10);
    // After the start byte come the length 0x0005, the five payload bytes and the two CRC bytes,
    // 10 in all.
    EXPECT_EQ(std::vector<uint8_t>(frame, frame + 10),
              Bytes({0xF2, 0x00, 0x05, 0x01, 0x43, 0x34, 0x33, 0x30, 0xB3, 0xAD}));
}

TEST(BuildFrame, PayloadLimit) {
    std::vector<uint8_t> payload(196, 'x');
    uint8_t frame[kFrameMaxSize + 8];
    std::memset(frame, 0xAA, sizeof frame);
    EXPECT_EQ(BuildFrame(payload.data(), 196, frame), link_result::kLengthError);
    EXPECT_EQ(frame[0], 0xAA) << "a refused payload must not touch the buffer";
    // The largest payload gives 195 + 5 = 200 bytes; one byte more is refused above. The length
    // goes in with its high byte first, so 195 leaves the first length byte at 0.
    EXPECT_EQ(BuildFrame(payload.data(), 195, frame), 200);
    EXPECT_EQ(frame[1], 0);
    EXPECT_EQ(frame[2], 195);
}

struct SplitCase {
    const char* name;
    int payloadLength;
    // Read sizes as Assemble takes them. For example, 15 payload bytes make a reply of 21, which
    // {4, 10, 7} delivers in exactly three reads, the first ending right after the length field.
    std::vector<int> pieces;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplySplits : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ReplySplits, AssemblesAndCopiesPayload) {
    const auto& c = GetParam();
    std::vector<uint8_t> payload(static_cast<size_t>(c.payloadLength));
    // The pattern repeats only after 256 bytes, so within 195 no value occurs twice and a lost,
    // doubled or swapped piece shows up in the comparison.
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = static_cast<uint8_t>(i * 7 + 1);
    const auto reply = MakeReply(payload);
    std::vector<uint8_t> got;
    int n = -1;
    EXPECT_EQ(Assemble(reply, c.pieces, &got, &n), static_cast<int>(reply.size()));
    EXPECT_EQ(n, c.payloadLength);
    EXPECT_EQ(got, payload);
}

// Lengths from 128 up set the top bit of the low length byte, which would turn negative if it were
// read as a signed char.
INSTANTIATE_TEST_SUITE_P(Cases, ReplySplits,
                         ::testing::Values(SplitCase{"OneBytePerStep", 10, {1}},
                                           SplitCase{"EmptyPayload", 0, {64}},
                                           SplitCase{"Length128", 128, {64}},
                                           SplitCase{"Length160", 160, {3}},
                                           SplitCase{"Length195", 195, {256}},
                                           SplitCase{"FourTenSeven", 15, {4, 10, 7}}),
                         [](const auto& info) { return info.param.name; });

TEST(ReplyAssembly, EverySplitPointGivesTheSameReply) {
    const auto reply = MakeReply(Bytes({0x01, 'P', '1', '0', 0, 0, 1, 2, 3}));
    // The reply has 9 + 6 = 15 bytes, so the cut moves from 1 to 14 and falls once inside or
    // beside each field.
    for (size_t cut = 1; cut < reply.size(); ++cut) {
        std::vector<uint8_t> got;
        EXPECT_EQ(Assemble(reply, {static_cast<int>(cut), 256}, &got),
                  static_cast<int>(reply.size()))
            << "split at " << cut;
    }
}

TEST(ReplyAssembly, TrailingBytesIgnoredButCounted) {
    auto reply = MakeReply(Bytes({0x01, 'P', '1', 'A'}));
    const size_t complete = reply.size();
    // The extra bytes arrive in the same read as the reply. The result counts bytes read, 10 + 3 =
    // 13, while the stored length remains that of the payload, 4.
    reply.insert(reply.end(), {0xDE, 0xAD, 0xBE});
    int n = -1;
    EXPECT_EQ(Assemble(reply, {256}, nullptr, &n), static_cast<int>(complete + 3));
    EXPECT_EQ(n, 4);
}

TEST(ReplyAssembly, StatusByteDecidedAtOnce) {
    struct {
        int status;
        LinkResult expected;
    } cases[] = {
        {0x15, link_result::kNak}, {0x55, link_result::kBusy}, {0x00, link_result::kBadStatus}};
    for (const auto& c : cases) {
        int steps = 0;
        // The data is a single byte, so asking for more would raise the step count to 2 and return
        // a timeout instead of the status code.
        EXPECT_EQ(Assemble(Bytes({c.status}), {1}, nullptr, nullptr, &steps), c.expected);
        EXPECT_EQ(steps, 1) << "no further read after a non-ACK status";
    }
}

TEST(ReplyAssembly, EveryCorruptedByteIsDetected) {
    const auto good = MakeReply(Bytes({0x02, 'P', '1', '0', 0x11, 0x22, 0x33}));
    // Starts at 1 because the status byte is judged before the CRC and has its own test. Offset 1,
    // the start byte, is not compared with a fixed value, but the CRC covers it, so a flip there
    // is still found.
    for (size_t i = 1; i < good.size(); ++i) {
        auto bad = good;
        bad[i] ^= 0x01;
        const LinkResult r = Assemble(bad, {256});
        // With 7 payload bytes, flipping the high length byte turns 0x0007 into 0x0107, which is
        // 263 and above the limit. Flipping the low one gives 6, so the CRC is looked for one byte
        // too early.
        if (i == 2) {
            // A changed high length byte makes the length too large or leaves the reply short.
            EXPECT_TRUE(r == link_result::kLengthError || r == link_result::kTimeout) << r;
        } else if (i == 3) {
            // A changed low length byte: either a CRC mismatch or a reply that never completes.
            EXPECT_TRUE(r == link_result::kCrcError || r == link_result::kTimeout) << r;
        } else {
            EXPECT_EQ(r, link_result::kCrcError) << "offset " << i;
        }
    }
}

TEST(ReplyAssembly, StartByteIsNotCompared) {
    // A reply whose start byte is not 0xF2 but whose CRC matches is accepted.
    std::vector<uint8_t> reply = {0x06, 0x00, 0x00, 0x01, 0x41};
    // The CRC starts after the status byte and covers start byte, length and payload, here 4
    // bytes. It is appended with the low byte first, unlike the length.
    const uint16_t crc = ComputeCrc16(reply.data() + 1, 4);
    reply.push_back(static_cast<uint8_t>(crc & 0xFF));
    reply.push_back(static_cast<uint8_t>(crc >> 8));
    int n = -1;
    EXPECT_EQ(Assemble(reply, {256}, nullptr, &n), 7);
    EXPECT_EQ(n, 1);
}

TEST(ReplyAssembly, LengthFieldAbove195IsRefused) {
    // Four bytes are enough for the refusal: the length is checked before any payload is read. The
    // second case, 0x0100, is 256 and would pass as 0 if the high byte were ignored.
    EXPECT_EQ(Assemble(Bytes({0x06, 0xF2, 0x00, 196}), {4}), link_result::kLengthError);
    EXPECT_EQ(Assemble(Bytes({0x06, 0xF2, 0x01, 0x00}), {4}), link_result::kLengthError);
}

TEST(ReplyAssembly, ReadStepErrorsPassThrough) {
    ReadStep failing = [](uint8_t*, int) { return link_result::kTransportFail3; };
    uint8_t out[LINK_PAYLOAD_MAX];
    int n = 77;
    // The code from the read step comes back unchanged, so callers can tell a transport failure
    // from a malformed reply.
    EXPECT_EQ(AssembleReply(failing, out, &n), link_result::kTransportFail3);
    EXPECT_EQ(n, 77) << "length is stored only on success";
}

}  // namespace
