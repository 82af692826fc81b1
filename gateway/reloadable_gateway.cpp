/*
 * Replaces a running gateway by a new one when its configuration file has changed. Reload rules
 * out the harmless cases first: unchanged bytes or a file that does not load leave the running
 * gateway untouched, and only after that is it stopped. The configuration and file text kept here
 * are those that last took effect; they change only once a launch has succeeded, because the next
 * reload compares against them and falls back to them.
 */
#include "reloadable_gateway.h"

#include <QFile>

#include "config_reload.h"
#include "gateway_topics.h"

namespace {

int StationCount(const GatewayConfig& config) {
    int count = 0;
    for (const BusConfig& bus : config.buses) {
        count += static_cast<int>(bus.stations.size());
    }
    return count;
}

}  // namespace

ReloadableGateway::ReloadableGateway(QString path, QProcessEnvironment environment, LogSink log,
                                     Gateway::LinkFactory factory)
    : path_(std::move(path)),
      environment_(std::move(environment)),
      log_(std::move(log)),
      factory_(std::move(factory)) {}

// Every gateway started here gets the same replay guard, and gets it before Start, so that it is
// in place once the gateway runs. When Start fails, the new object is destroyed on return and the
// caller receives null.
std::unique_ptr<Gateway> ReloadableGateway::Launch(const GatewayConfig& config, QString* error) {
    auto gateway = std::make_unique<Gateway>(config, log_, factory_);
    gateway->SetReplayGuard(guard_);
    if (!gateway->Start(error)) {
        return nullptr;
    }
    return gateway;
}

QByteArray ReloadableGateway::ReadFile() const {
    QFile file(path_);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool ReloadableGateway::Start(const GatewayConfig& config, QString* error) {
    gateway_ = Launch(config, error);
    if (!gateway_) {
        return false;
    }
    config_ = config;
    if (!path_.isEmpty()) {
        text_ = ReadFile();
    }
    return true;
}

// Does nothing when no gateway is held, as after a failed start or an earlier Stop.
void ReloadableGateway::Stop() {
    if (gateway_) {
        gateway_->Stop();
        gateway_.reset();
    }
}

void ReloadableGateway::Reload() {
    if (path_.isEmpty()) {
        log_(QStringLiteral("reload ignored: the demo has no configuration file"));
        return;
    }
    if (!gateway_) {
        return;
    }
    const QByteArray text = ReadFile();
    // An unreadable file also gives empty bytes, which would equal a text that was never read. The
    // emptiness check sends that case on to the loader instead of reporting it as unchanged.
    if (!text.isEmpty() && text == text_) {
        log_(QStringLiteral("configuration unchanged in %1; nothing to reload").arg(path_));
        return;
    }
    log_(QStringLiteral("reloading the configuration from %1").arg(path_));
    const ConfigResult loaded = LoadGatewayConfig(path_, environment_);
    if (!loaded.config) {
        log_(QStringLiteral("reload refused: %1; still running on the previous configuration")
                 .arg(loaded.error));
        return;
    }
    const GatewayConfig& next = *loaded.config;
    const bool sameBroker = SameBroker(config_.broker, next.broker);
    // On the same broker nothing is said until the new gateway runs: should it fail to start,
    // the old one comes back and no station was ever shown "offline". Another broker is told
    // at once, as nothing will serve the old one's topics any more.
    if (sameBroker) {
        gateway_->StopForHandover();
    } else {
        gateway_->StopForReload();
    }
    // The old gateway is destroyed before the next is launched, so two never exist side by side.
    // From here on none is held until one of the launches below succeeds.
    gateway_.reset();

    QString error;
    std::unique_ptr<Gateway> fresh = Launch(next, &error);
    if (!fresh) {
        log_(QStringLiteral("reload refused: %1; back on the previous configuration").arg(error));
        QString again;
        // The stored text is left alone, so another reload with the same file tries it again
        // instead of calling it unchanged. If this launch fails too, Running() turns false and
        // later reloads return early.
        gateway_ = Launch(config_, &again);
        if (!gateway_) {
            log_(QStringLiteral("the previous configuration does not start again either: %1")
                     .arg(again));
        }
        return;
    }
    if (sameBroker) {
        // The stored configuration is still the old one here; assigning it before these two loops
        // would compare the new one with itself. The new gateway does the publishing, as the old
        // one is already gone.
        for (const QString& topic : TopicsLeftBehind(config_, next)) {
            fresh->Publish(topic, kOffline.toUtf8(), Delivery::State);
        }
        // An empty retained message removes a dropped station's entities from Home Assistant.
        for (const QString& topic : DiscoveryTopicsLeftBehind(config_, next)) {
            fresh->Publish(topic, QByteArray(), Delivery::Latest);
        }
    }
    gateway_ = std::move(fresh);
    config_ = next;
    text_ = text;
    log_(QStringLiteral("configuration reloaded: %1 bus(es), %2 station(s)")
             .arg(config_.buses.size())
             .arg(StationCount(config_)));
}
