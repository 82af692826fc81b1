/*
 * Turns the gateway's configuration into the messages that make Home Assistant show each station
 * as a device. HomeAssistantDiscovery walks the buses and stations, gets a list of entities from
 * EntitiesOf and writes one JSON document per entity. Nothing is sent or read here and no state is
 * kept, so the same configuration gives the same messages in the same order. State and
 * availability topics come from the helpers in gateway_topics.h, which keeps them in step with the
 * names the gateway uses elsewhere.
 */
#include "ha_discovery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "gateway_topics.h"
#include "model_table.h"

namespace {

// One dashboard entity before it becomes JSON. objectId must be unique within a station, because
// it ends both the unique_id and the config topic.
struct Entity {
    const char* component;  // "sensor" or "binary_sensor"
    QString objectId;
    QString name;
    QString stateTopic;
    QString field;  // of the status payload
    // Keys only this kind of entity has; the common keys are added on top and win if a name occurs
    // twice.
    QJsonObject extra;
};

// The status payload holds JSON booleans, while a binary sensor compares text. The template yields
// exactly the ON and OFF given as payload_on and payload_off, so the three must change together.
QString BooleanTemplate(const QString& field) {
    return QStringLiteral("{{ 'ON' if value_json.%1 else 'OFF' }}").arg(field);
}

// One entry of an entity's availability list. It uses the shared kOnline and kOffline, so the
// texts are those defined beside the topic names.
QJsonObject Availability(const QString& topic) {
    return {{QStringLiteral("topic"), topic},
            {QStringLiteral("payload_available"), kOnline},
            {QStringLiteral("payload_not_available"), kOffline}};
}

// The entities of one station, channel by channel, then what the station has once.
std::vector<Entity> EntitiesOf(const QString& prefix, const QString& bus,
                               const StationConfig& station) {
    const ModelSpec& spec = SpecOf(station.model);
    const bool hotAir = station.model == StationModel::Ri7640;
    std::vector<Entity> out;
    // Status topic of the first channel. Values the station has only once are read from there, not
    // from a topic of their own.
    QString firstTopic;
    for (int k = 0; k < spec.channelCount; ++k) {
        // Channel numbers follow the model: with firstChannel 1 and channelCount 2 the loop gives
        // channels 1 and 2.
        const int channel = spec.firstChannel + k;
        const QString topic = StatusTopic(prefix, bus, station.address, channel);
        if (firstTopic.isEmpty()) {
            firstTopic = topic;
        }
        // The prefix keeps object ids apart between channels, as in ch1_temperature and
        // ch2_temperature. Home Assistant knows an entity by its unique_id, so changing these
        // texts makes new entities instead of renaming the old ones.
        const QString id = QStringLiteral("ch%1_").arg(channel);
        const QString label =
            hotAir ? QStringLiteral("Hot air ") : QStringLiteral("Channel %1 ").arg(channel);
        out.push_back({"sensor",
                       id + QStringLiteral("temperature"),
                       label + QStringLiteral("temperature"),
                       topic,
                       QStringLiteral("temperature_c"),
                       {{QStringLiteral("device_class"), QStringLiteral("temperature")},
                        {QStringLiteral("state_class"), QStringLiteral("measurement")},
                        {QStringLiteral("unit_of_measurement"), QStringLiteral("\u00B0C")}}});
        out.push_back({"sensor",
                       id + QStringLiteral("status"),
                       label + QStringLiteral("status"),
                       topic,
                       QStringLiteral("display_status"),
                       {}});
        out.push_back({"binary_sensor",
                       id + QStringLiteral("on"),
                       label + QStringLiteral("on"),
                       topic,
                       QStringLiteral("on"),
                       {{QStringLiteral("device_class"), QStringLiteral("power")}}});
        // Not the "lock" device class: there "on" means unlocked.
        out.push_back({"binary_sensor",
                       id + QStringLiteral("locked"),
                       label + QStringLiteral("locked"),
                       topic,
                       QStringLiteral("locked"),
                       {{QStringLiteral("icon"), QStringLiteral("mdi:lock")}}});
    }
    if (hotAir) {
        out.push_back({"sensor",
                       QStringLiteral("air_flow"),
                       QStringLiteral("Air flow"),
                       firstTopic,
                       QStringLiteral("air_flow"),
                       {{QStringLiteral("unit_of_measurement"), QStringLiteral("%")},
                        {QStringLiteral("state_class"), QStringLiteral("measurement")}}});
    }
    if (spec.hasPen) {
        out.push_back({"binary_sensor",
                       QStringLiteral("pen_on"),
                       QStringLiteral("Pen on"),
                       firstTopic,
                       QStringLiteral("pen_on"),
                       {{QStringLiteral("device_class"), QStringLiteral("power")}}});
    }
    if (spec.hasSuctionGun) {
        out.push_back({"binary_sensor",
                       QStringLiteral("suction_gun_on"),
                       QStringLiteral("Suction gun on"),
                       firstTopic,
                       QStringLiteral("suction_gun_on"),
                       {{QStringLiteral("device_class"), QStringLiteral("power")}}});
    }
    return out;
}

}  // namespace

// Each UTF-16 unit outside the allowed set is replaced one for one, so the length stays the same:
// client "gw.1", bus "line a" and address 5 give "gw_1_line_a_5". A slash in a name therefore
// cannot add a topic level.
QString DiscoveryNodeId(const QString& clientId, const QString& bus, int address) {
    QString id = clientId + QLatin1Char('_') + bus + QLatin1Char('_') + QString::number(address);
    for (QChar& c : id) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                             (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!allowed) {
            c = u'_';
        }
    }
    return id;
}

std::vector<DiscoveryMessage> HomeAssistantDiscovery(const GatewayConfig& config) {
    std::vector<DiscoveryMessage> out;
    if (!config.discovery.homeAssistant) {
        return out;
    }
    const BrokerConfig& broker = config.broker;
    const QString gatewayTopic = GatewayStateTopic(broker.topicPrefix, broker.clientId);
    for (const BusConfig& bus : config.buses) {
        for (const StationConfig& station : bus.stations) {
            const QString node = DiscoveryNodeId(broker.clientId, bus.name, station.address);
            const QString model = QString::number(station.modelNumber);
            // The same device object goes into each entity of the station; the shared identifier
            // is what makes Home Assistant group them.
            const QJsonObject device{
                {QStringLiteral("identifiers"), QJsonArray{node}},
                {QStringLiteral("name"),
                 QStringLiteral("%1 %2/%3").arg(model, bus.name).arg(station.address)},
                {QStringLiteral("model"), model}};
            // The gateway's topic is listed as well because a station's own topic could still say
            // "online" after the gateway has died; the last will then changes the gateway's.
            const QJsonArray availability{
                Availability(gatewayTopic),
                Availability(AvailabilityTopic(broker.topicPrefix, bus.name, station.address))};
            for (const Entity& e : EntitiesOf(broker.topicPrefix, bus.name, station)) {
                QJsonObject o = e.extra;
                o[QStringLiteral("name")] = e.name;
                o[QStringLiteral("unique_id")] = node + QLatin1Char('_') + e.objectId;
                o[QStringLiteral("state_topic")] = e.stateTopic;
                // Compared as text, since == on two const char pointers would compare addresses.
                const bool binary = QLatin1String(e.component) == QLatin1String("binary_sensor");
                o[QStringLiteral("value_template")] =
                    binary ? BooleanTemplate(e.field)
                           : QStringLiteral("{{ value_json.%1 }}").arg(e.field);
                if (binary) {
                    o[QStringLiteral("payload_on")] = QStringLiteral("ON");
                    o[QStringLiteral("payload_off")] = QStringLiteral("OFF");
                }
                o[QStringLiteral("availability")] = availability;
                // With "all", one "offline" among the two topics is enough to make the entity
                // unavailable.
                o[QStringLiteral("availability_mode")] = QStringLiteral("all");
                o[QStringLiteral("device")] = device;
                // With the prefix "homeassistant", node gw_b1_5 and object id ch1_temperature the
                // topic is homeassistant/sensor/gw_b1_5/ch1_temperature/config.
                const QString topic = config.discovery.prefix + QLatin1Char('/') +
                                      QLatin1String(e.component) + QLatin1Char('/') + node +
                                      QLatin1Char('/') + e.objectId + QStringLiteral("/config");
                out.push_back({topic, QJsonDocument(o).toJson(QJsonDocument::Compact)});
            }
        }
    }
    return out;
}
