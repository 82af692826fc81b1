// Writes the seed corpora of the fuzz targets from frames the simulator really exchanges:
//   make_fuzz_seeds OUT_DIR      (the checkout keeps its output in fuzz/corpus)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link_frame.h"
#include "sim_bus.h"

namespace {

namespace fs = std::filesystem;

struct ModelReads {
    int number;
    std::vector<std::string> commands;
};

const std::vector<ModelReads> kReads = {
    {3480, {"C10", "C1A", "C1B", "C1C", "C1D", "C1F", "C1J", "CS1", "CS2", "C22", "C52350"}},
    {7640,
     {"C10", "C1A", "C1B", "C1E", "C1G", "C1H", "C1J", "CS1", "CS2", "C23", "CD201", "C33",
      "CB3606060450350250"}},
    {3420, {"C10", "C1A", "C1B", "C1C", "C1D", "C1F", "C1J", "CS1", "CS2", "C51350"}},
    {3310, {"C10", "C1A", "C1B", "C1C", "C1D", "C1F", "C1J", "CS1", "CS2", "C2A"}},
};

void Write(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> Request(const std::string& command) {
    std::vector<uint8_t> payload{1};
    payload.insert(payload.end(), command.begin(), command.end());
    return payload;
}

std::vector<uint8_t> Wire(const ReplyWire& wire) {
    std::vector<uint8_t> bytes;
    for (const ReplyPiece& piece : wire) {
        bytes.insert(bytes.end(), piece.bytes.begin(), piece.bytes.end());
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    for (const ModelReads& model : kReads) {
        SimBus bus;
        bus.AddStation(model.number, 1);
        const std::string name = std::to_string(model.number);
        std::vector<uint8_t> series;  // every reply of the model, as the decoder target reads them
        for (const std::string& command : model.commands) {
            const std::vector<uint8_t> request = Request(command);
            const std::vector<uint8_t> wire = Wire(bus.Exchange(request));
            if (wire.size() < 6) {
                continue;
            }
            // Reply assembly: no read-step sizes, then the reply as received.
            std::vector<uint8_t> assembly{0};
            assembly.insert(assembly.end(), wire.begin(), wire.end());
            Write(out / "reply_assembly" / (name + "_" + command), assembly);

            // UDP datagrams: the reply in one datagram from the station; the status reply also
            // behind another sender's datagram and cut in two, then an empty one.
            std::vector<uint8_t> datagrams{0, 0, static_cast<uint8_t>(wire.size())};
            datagrams.insert(datagrams.end(), wire.begin(), wire.end());
            Write(out / "udp_datagram" / (name + "_" + command), datagrams);
            if (command == "C10") {
                const size_t half = wire.size() / 2;
                std::vector<uint8_t> cut{0, 1, 3, 'C', '1', '0', 0, static_cast<uint8_t>(half)};
                cut.insert(cut.end(), wire.begin(), wire.begin() + static_cast<long>(half));
                cut.insert(cut.end(), {0, static_cast<uint8_t>(wire.size() - half)});
                cut.insert(cut.end(), wire.begin() + static_cast<long>(half), wire.end());
                cut.insert(cut.end(), {0, 0});
                Write(out / "udp_datagram" / (name + "_C10_cut"), cut);
            }

            // USB input reports: 65 bytes read each time, report id 0 and 64 bytes of the reply,
            // the last one padded with zeros.
            std::vector<uint8_t> reports;
            for (size_t at = 0; at < wire.size(); at += 64) {
                std::vector<uint8_t> report(66, 0);
                report[0] = 65;
                std::copy(wire.begin() + static_cast<long>(at),
                          wire.begin() + static_cast<long>(std::min(at + 64, wire.size())),
                          report.begin() + 2);
                reports.insert(reports.end(), report.begin(), report.end());
            }
            Write(out / "hid_report" / (name + "_" + command), reports);

            // Request reader: no piece sizes, then the request frame.
            std::vector<uint8_t> frame(kFrameMaxSize);
            const LinkResult n =
                BuildFrame(request.data(), static_cast<int>(request.size()), frame.data());
            frame.resize(static_cast<size_t>(n));
            frame.insert(frame.begin(), 0);
            Write(out / "request_reader" / (name + "_" + command), frame);

            // Decoder: the payload (address, status, group...) behind its length byte.
            const std::vector<uint8_t> payload(wire.begin() + 4, wire.end() - 2);
            std::vector<uint8_t> one{static_cast<uint8_t>(payload.size())};
            one.insert(one.end(), payload.begin(), payload.end());
            Write(out / ("decode_" + name) / command, one);
            series.insert(series.end(), one.begin(), one.end());
        }
        Write(out / ("decode_" + name) / "all", series);
    }
    const std::string file = "c10\r\n  C1A \n\nc51350\r\nend\n";
    Write(out / "command_file" / "commands", std::vector<uint8_t>(file.begin(), file.end()));
    return 0;
}
