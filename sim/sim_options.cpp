/*
 * Turns the command line into a SimOptions and then applies that to a bus. ParseSimOptions splits
 * the arguments into names and values, ParseOne checks and stores one pair, and rules that span
 * several options are checked after the loop, so their order on the line does not matter.
 * ApplySimOptions runs second, on options that parsed: it adds the stations first, because the
 * settings and faults are handed to stations already on the bus, and opens the log last. Both
 * report failure as false with a message in *error.
 */
#include "sim_options.h"

#include <charconv>
#include <optional>
#include <set>

#include "ipv4.h"

namespace {

// The whole text must be the number: "12x" stops at the x and fails, as do an empty text and a
// leading space or plus. A number outside min..max is still written to *value, so callers must go
// by the result.
bool ToInt(const std::string& text, int min, int max, int* value) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, *value);
    return ec == std::errc{} && ptr == end && !text.empty() && *value >= min && *value <= max;
}

// stod throws on text that is no number or overflows, hence the catch. "2.5s" uses 3 of 4
// characters and fails; zero, negative values and NaN fail the comparison.
bool ToDouble(const std::string& text, double* value) {
    try {
        size_t used = 0;
        *value = std::stod(text, &used);
        return used == text.size() && *value > 0.0;
    } catch (...) {
        return false;
    }
}

// "A:B" into two ints within their ranges.
bool ToPair(const std::string& text, int minA, int maxA, int minB, int maxB, int* a, int* b) {
    // Splits at the first colon, so "1:2:3" leaves "2:3" for the second number, which ToInt
    // refuses. *a may be set even when the pair fails.
    const size_t colon = text.find(':');
    return colon != std::string::npos && ToInt(text.substr(0, colon), minA, maxA, a) &&
           ToInt(text.substr(colon + 1), minB, maxB, b);
}

// Port 0 picks a free port; the host is checked for loopback when the server starts.
bool ParseUdp(const std::string& text, SimOptions* o) {
    const std::optional<HostAndPort> parsed = SplitHostPort(text, 0);
    if (!parsed) {
        return false;
    }
    // Set after the text has parsed, so a bad value changes nothing. A repeated --udp replaces the
    // earlier one, while tools and stations add up.
    o->udp = true;
    o->udpHost = parsed->host;
    o->udpPort = parsed->port;
    return true;
}

bool ParseTool(const std::string& text, SimOptions* o) {
    SimOptions::ChannelValue tool;
    // Without a colon the channel keeps its default 0, meaning every channel the model has: "5"
    // gives {0, 5} and "2:5" gives {2, 5}.
    if (text.find(':') == std::string::npos) {
        if (!ToInt(text, 0, 15, &tool.value)) {
            return false;
        }
    } else if (!ToPair(text, 1, 3, 0, 15, &tool.channel, &tool.value)) {
        return false;
    }
    o->tools.push_back(tool);
    return true;
}

bool ParseOne(const std::string& name, const std::string& value, SimOptions* o, int* model,
              int* address, std::string* error) {
    // Filled by the branch that needs them and appended after their checks, so a bad value adds no
    // half-read entry to the lists.
    SimOptions::Station station;
    SimOptions::ChannelValue runState;
    SimOptions::AddressedFault fault;
    bool ok = true;
    if (name == "--model") {
        ok = ToInt(value, 0, 9999, model) && FindSimModel(*model) != nullptr;
    } else if (name == "--address") {
        ok = ToInt(value, 0, 255, address);
    } else if (name == "--station") {
        ok = ToPair(value, 0, 9999, 0, 255, &station.model, &station.address) &&
             FindSimModel(station.model) != nullptr;
        if (ok) {
            o->stations.push_back(station);
        }
    } else if (name == "--serial-link") {
        o->serial = true;
        o->serialLink = value;
    } else if (name == "--udp") {
        ok = ParseUdp(value, o);
    } else if (name == "--hidg") {
        // An empty path has to be refused, because an empty `hidg` is how ParseSimOptions tells
        // that this transport was not asked for.
        ok = !value.empty();
        o->hidg = value;
    } else if (name == "--wire-baud") {
        ok = ToInt(value, 50, 4'000'000, &o->pace.baud);
    } else if (name == "--unit") {
        ok = value == "C" || value == "F";
        o->unit = value == "F" ? kSimFahrenheit : kSimCelsius;
    } else if (name == "--tool") {
        ok = ParseTool(value, o);
    } else if (name == "--run-state") {
        ok = ToPair(value, 1, 3, 0, 255, &runState.channel, &runState.value);
        if (ok) {
            o->runStates.push_back(runState);
        }
    } else if (name == "--heat-rate") {
        ok = ToDouble(value, &o->rates.heatPerSecond);
    } else if (name == "--cool-rate") {
        ok = ToDouble(value, &o->rates.coolPerSecond);
    } else if (name == "--fault") {
        // ParseFault writes its own message, so this returns at once instead of letting the
        // general "bad value" text below replace it.
        if (!ParseFault(value, &fault.fault, &fault.address, error)) {
            return false;
        }
        o->faults.push_back(fault);
    } else if (name == "--log") {
        o->logPath = value;
    } else {
        *error = "unknown option " + name;
        return false;
    }
    if (!ok) {
        *error = "bad value for " + name + ": " + value;
    }
    return ok;
}

}  // namespace

bool ParseSimOptions(const std::vector<std::string>& args, SimOptions* options,
                     std::string* error) {
    *options = SimOptions{};
    // 0 and -1 mean "not given". No model has the number 0, so --model 0 is refused before it
    // could be mistaken for that; address 0 is valid, hence the -1.
    int model = 0;
    int address = -1;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        // Ends parsing at once and skips the checks below, so the station list may be empty: look
        // at `help` before applying the options.
        if (name == "--help" || name == "-h") {
            options->help = true;
            return true;
        }
        // The three switches without a value are matched before the split, or they would swallow
        // the next argument: "--uhid --log f" must leave --log alone.
        if (name == "--serial") {
            options->serial = true;
            continue;
        }
        if (name == "--uhid") {
            options->uhid = true;
            continue;
        }
        if (name == "--wire-requests") {
            options->pace.countRequest = true;
            continue;
        }
        std::string value;
        // The first '=' splits, so "--fault=crc,count=4" gives "--fault" and "crc,count=4". The
        // value is copied out before the name is cut.
        const size_t eq = name.find('=');
        if (eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as it stands, even if it looks like an option.
            value = args[++i];
        } else {
            *error = "missing value for " + name;
            return false;
        }
        if (!ParseOne(name, value, options, &model, &address, error)) {
            return false;
        }
    }
    if (model != 0) {
        // The --model station goes first wherever it stood: "--station 3420:1 --model 3310" gives
        // 3310 at address 0, then 3420 at 1.
        options->stations.insert(options->stations.begin(), {model, address < 0 ? 0 : address});
    } else if (address >= 0) {
        *error = "--address needs --model";
        return false;
    }
    if (options->stations.empty()) {
        *error = "no station: give --model MODEL [--address ADDR] or --station MODEL:ADDR";
        return false;
    }
    if (options->pace.countRequest && !options->pace.Paced()) {
        *error = "--wire-requests needs --wire-baud";
        return false;
    }
    // insert() reports false for an address already in the set, so "--model 3310 --station 3420:0"
    // fails: both are at 0.
    std::set<int> addresses;
    for (const SimOptions::Station& s : options->stations) {
        if (!addresses.insert(s.address).second) {
            *error = "two stations at address " + std::to_string(s.address);
            return false;
        }
    }
    if (!options->serial && !options->udp && !options->uhid && options->hidg.empty()) {
        options->serial = true;
    }
    return true;
}

// Nothing is rolled back on failure: stations and settings applied before the error stay on the
// bus.
bool ApplySimOptions(const SimOptions& options, SimBus& bus, std::string* error) {
    for (const SimOptions::Station& s : options.stations) {
        if (!bus.AddStation(s.model, s.address, options.rates)) {
            *error = "cannot add station " + std::to_string(s.model);
            return false;
        }
    }
    bus.ForEachStation([&](SimStation& station) {
        station.SetUnit(options.unit);
        for (const SimOptions::ChannelValue& tool : options.tools) {
            for (int c = 1; c <= kSimChannelCount; ++c) {
                // Channel 1 also counts as present on a model with a pen, even if its channel
                // table says no.
                const bool has = station.Info().hasChannel[static_cast<size_t>(c - 1)] ||
                                 (c == 1 && station.Info().hasPen);
                // A named channel is set on every station without asking whether the model has it;
                // channel 0 is limited to those present. Entries run in order, so after "--tool 1
                // --tool 2:5" channel 2 is set to 5 last.
                if (tool.channel == c || (tool.channel == 0 && has)) {
                    station.SetTool(c, tool.value);
                }
            }
        }
        for (const SimOptions::ChannelValue& rs : options.runStates) {
            station.SetErrorState(rs.channel, rs.value);
        }
        for (const SimOptions::AddressedFault& f : options.faults) {
            if (f.address < 0 || f.address == station.Address()) {
                station.SetFault(f.fault);
            }
        }
    });
    // An address without a station matched nothing in the loop above and would go unnoticed. The
    // empty callback does no work; the call just tells whether the station exists.
    for (const SimOptions::AddressedFault& f : options.faults) {
        if (f.address >= 0 && !bus.WithStation(f.address, [](SimStation&) {})) {
            *error =
                "--fault names address " + std::to_string(f.address) + ", which has no station";
            return false;
        }
    }
    // Opened after the other checks, so options that fail them do not touch the log file. The bus
    // takes ownership of the log.
    if (!options.logPath.empty()) {
        std::unique_ptr<RequestLog> log = RequestLog::Open(options.logPath, error);
        if (!log) {
            return false;
        }
        bus.SetRequestLog(std::move(log));
    }
    return true;
}

// The ranges and defaults are typed out here, so change them together with ParseOne, ParseTool and
// SimFault, which hold the real ones (196 and 1500, for instance). A closing parenthesis directly
// followed by a double quote would end the raw string.
std::string SimHelpText() {
    return R"(Usage: zr_sim [options]
Simulates soldering stations 3310, 3420, 3480 and 7640 on a pseudo terminal, on UDP (loopback
addresses only) and/or on a USB HID device of the kernel until it is ended with Ctrl+C or SIGTERM.

Stations:
  --model MODEL           station model: 3310, 3420, 3480 or 7640
  --address ADDR          address of that station, 0..255 (default 0)
  --station MODEL:ADDR    a station on the same bus; repeat it for several stations

Transports (without any, --serial):
  --serial                serve on a new pseudo terminal; prints "serial <slave path>"
  --serial-link PATH      also make PATH a symbolic link to the slave (removed on exit)
  --udp HOST:PORT         serve UDP on HOST:PORT; HOST must be in 127.0.0.0/8, port 0 picks
                          a free one; prints "udp HOST:PORT"
  --uhid                  be a USB HID station (vendor 9966, product AA88) made through /dev/uhid
                          (root); prints "uhid <hidraw node>"
  --hidg DEVICE           serve on the device side of a USB gadget's HID function set up with
                          the station's ids and 64-byte reports, e.g. /dev/hidg0; prints
                          "hidg DEVICE"
  --wire-baud BAUD        pace the pseudo terminal's replies at the wire time of a serial line
                          of BAUD baud, 8N1 (115200: about 87 us a byte); default: at once
  --wire-requests         with --wire-baud, a reply also waits for the request's own wire time

Station settings (every station):
  --unit C|F              start in Celsius (default) or Fahrenheit
  --tool CODE             tool code 0..15 on every channel the model has (0 = no tool)
  --tool CHANNEL:CODE     tool code of channel 1..3 only
  --run-state CHANNEL:CODE
                          force a run-state code on channel 1..3, e.g. 2 (H-E), 3 (S-E),
                          10..20 (E-0..E-10); 0 lets the station decide again
  --heat-rate DEG         degrees Celsius per second a heater warms (default 5)
  --cool-rate DEG         degrees Celsius per second a heater cools (default 3)

Faults:
  --fault FAULT           misbehave on demand; FAULT is KIND[,key=value...] with KIND one of
                            no-reply                     say nothing
                            crc                          corrupt the reply's CRC
                            nak                          answer the single byte 0x15
                            busy                         answer the single byte 0x55
                            status[,byte=N]              another status byte (default 0x00)
                            pieces[,size=N][,pause=MS]   the reply in pieces (default 1, 10 ms)
                            trailing[,bytes=N]           N extra bytes after it (default 3)
                            garbage[,bytes=N]            N noise bytes before it (default 3)
                            length[,value=N]             a wrong length field (default 196)
                            refuse[,code=NN]             a negative reply with code NN
                                                         (default 08)
                            late[,delay=MS]              the reply only after MS (default 1500)
                          keys for every kind: count=K (only the next K replies; default all),
                          address=A (only that station; default every station) and command=C
                          (only commands whose text starts with C, e.g. command=C30).
                          no-reply, nak, busy and refuse leave the command undone.

Log:
  --log FILE              append one JSON line per request received:
                          {"time":...,"address":1,"command":"C10","fault":"none","reply":"P"}
  --help                  show this text
)";
}
