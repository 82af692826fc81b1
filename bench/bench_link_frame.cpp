// Cost of the framing work in one exchange, and of the table CRC against a plain bitwise one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "link_frame.h"

namespace {

// Reference CRC-16/MODBUS, one bit at a time: the baseline the table version must beat.
uint16_t BitwiseCrc16(const uint8_t* bytes, size_t count) {
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001)
                            : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

std::vector<uint8_t> Request(uint8_t address, std::string_view text) {
    std::vector<uint8_t> payload(text.size() + 1);
    payload[0] = address;
    std::copy(text.begin(), text.end(), payload.begin() + 1);
    return payload;
}

// Station 1 is told "C51350"; its reply repeats the code with its status flags.
void BM_Exchange(benchmark::State& state) {
    const std::vector<uint8_t> request = Request(1, "C51350");
    const std::vector<uint8_t> replyPayload = Request(1, "P510000");
    std::vector<uint8_t> reply(replyPayload.size() + 6);
    BuildReply(kStatusAck, replyPayload.data(), static_cast<int>(replyPayload.size()),
               reply.data());
    // The whole reply arrives in one read step.
    const ReadStep step = [&reply](uint8_t* at, int room) -> LinkResult {
        const int n = std::min(room, static_cast<int>(reply.size()));
        std::memcpy(at, reply.data(), static_cast<size_t>(n));
        return n;
    };
    std::array<uint8_t, kFrameMaxSize> frame{};
    std::array<uint8_t, LINK_PAYLOAD_MAX> payloadOut{};
    int length = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            BuildFrame(request.data(), static_cast<int>(request.size()), frame.data()));
        benchmark::DoNotOptimize(AssembleReply(step, payloadOut.data(), &length));
        benchmark::ClobberMemory();
    }
    if (length != static_cast<int>(replyPayload.size())) {
        state.SkipWithError("reply was not accepted");
    }
}
BENCHMARK(BM_Exchange);

// CRC input sizes: the "C51350" frame without its CRC, and the largest frame.
std::vector<uint8_t> CrcInput(int64_t size) {
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 37 + 11);
    return bytes;
}

void BM_Crc16Table(benchmark::State& state) {
    const std::vector<uint8_t> bytes = CrcInput(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComputeCrc16(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
    if (ComputeCrc16(bytes.data(), bytes.size()) != BitwiseCrc16(bytes.data(), bytes.size())) {
        state.SkipWithError("table and bitwise CRC differ");
    }
}
BENCHMARK(BM_Crc16Table)->Arg(10)->Arg(LINK_PAYLOAD_MAX + 3);

void BM_Crc16Bitwise(benchmark::State& state) {
    const std::vector<uint8_t> bytes = CrcInput(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(BitwiseCrc16(bytes.data(), bytes.size()));
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Crc16Bitwise)->Arg(10)->Arg(LINK_PAYLOAD_MAX + 3);

}  // namespace
