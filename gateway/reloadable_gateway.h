#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <memory>

#include "command_replay_guard.h"
#include "gateway.h"
#include "gateway_config.h"
#include "gateway_log.h"

// The running gateway and the file it came from, so that SIGHUP can give it a new
// configuration. The file is read and checked first; a refused one is logged and the running
// gateway goes on. An accepted one replaces the gateway without a farewell: stations configured
// before and after are never published "offline" in between, those dropped are. A file that did
// not change leaves the gateway as it runs.
class ReloadableGateway {
  public:
    // `path` empty: there is no file to read again (the demo).
    ReloadableGateway(QString path, QProcessEnvironment environment, LogSink log,
                      Gateway::LinkFactory factory = MakeGatewayBusLink);

    // False with the reason when the gateway cannot start on `config`.
    bool Start(const GatewayConfig& config, QString* error);
    // Reads the file again and applies it, or logs why it does not.
    void Reload();
    // Publishes every station and the gateway "offline", then stops.
    void Stop();

    // False once a reload left no gateway running (not even the previous one).
    bool Running() const { return gateway_ != nullptr; }

  private:
    std::unique_ptr<Gateway> Launch(const GatewayConfig& config, QString* error);
    // The file's bytes, empty when it cannot be read.
    QByteArray ReadFile() const;

    QString path_;
    QProcessEnvironment environment_;
    LogSink log_;
    Gateway::LinkFactory factory_;
    GatewayConfig config_;
    QByteArray text_;  // the file as the running configuration was read from it
    std::unique_ptr<Gateway> gateway_;
    // Kept over reloads: a command seen before one is still known after it.
    std::shared_ptr<CommandReplayGuard> guard_ = std::make_shared<CommandReplayGuard>();
};
