// Feeds arbitrary file contents to the gateway's configuration parser and checks what it gives:
// a configuration that keeps every rule the parser promises, or a message saying what is wrong.
#include <QProcessEnvironment>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <set>

#include "fuzz_check.h"
#include "gateway_config.h"

namespace {

// Aborts unless an accepted configuration keeps its rules: at least one bus and one station per
// bus, values in range, and settings that belong together given together.
void CheckConfig(const GatewayConfig& c) {
    Check(!c.buses.empty());
    std::set<QString> names;
    for (const BusConfig& bus : c.buses) {
        Check(!bus.name.isEmpty() && !bus.name.contains(QLatin1Char('/')));
        // insert().second is false for a name already in the set, so a duplicate bus name aborts.
        // Addresses are checked the same way, but per bus: two buses may both have a station 1.
        Check(names.insert(bus.name).second);
        Check(!bus.port.isEmpty());
        Check(!bus.stations.empty());
        std::set<int> addresses;
        for (const StationConfig& s : bus.stations) {
            Check(s.address >= 0 && s.address <= 255);
            Check(addresses.insert(s.address).second);
            Check(ModelOfNumber(s.modelNumber) == s.model);
        }
    }
    Check(c.intervalMs >= 50 && c.timeoutSeconds >= 1 && c.offlineAfter >= 1 && c.reopenMs >= 50);
    const BrokerConfig& b = c.broker;
    Check(b.port >= 1 && b.port <= 65535);
    Check(b.retryMinMs <= b.retryMaxMs);
    Check(!b.host.isEmpty() && !b.clientId.isEmpty() && !b.topicPrefix.isEmpty());
    Check(!b.topicPrefix.contains(QLatin1Char('#')) && !b.topicPrefix.contains(QLatin1Char('+')));
    // Certificate and key come as a pair: both set or both empty.
    Check(b.tlsCertFile.isEmpty() == b.tlsKeyFile.isEmpty());
    const QString& discovery = c.discovery.prefix;
    Check(!discovery.isEmpty() && !discovery.contains(QLatin1Char('#')) &&
          !discovery.contains(QLatin1Char('+')) && !discovery.endsWith(QLatin1Char('/')));
    // A command topic without allowed codes, or codes without a topic, must not get through.
    Check(c.commands.topic.isEmpty() == c.commands.allowedCodes.isEmpty());
    Check(!c.commands.topic.contains(QLatin1Char('#')) &&
          !c.commands.topic.contains(QLatin1Char('+')));
    for (const QString& code : c.commands.allowedCodes) {
        Check(code.size() == 3 && code[0] == QLatin1Char('C'));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Bytes that are not valid UTF-8 become replacement characters, so the parser is still reached
    // with such input.
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // The environment passed in is empty, so the machine's own variables do not affect the result.
    const ConfigResult r = ParseGatewayConfig(text, QProcessEnvironment());
    if (r.config) {
        Check(r.error.isEmpty());
        CheckConfig(*r.config);
    } else {
        // A refusal must carry a message, just as a success must carry none.
        Check(!r.error.isEmpty());
    }
    return 0;
}
