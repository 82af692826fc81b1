#include "run_follower.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <span>

#include "command_set.h"
#include "decoding.h"
#include "run_verdict.h"

namespace {

constexpr int kHotAir = 2;  // record index of the hot-air channel
constexpr int kFirstProfile = 1;
constexpr int kLastProfile = 25;
constexpr int kPayloadBody = 2;  // the decoding reads from the group on

// Local times are converted, so 14:00 at UTC+2 becomes 12:00:00.000Z; an invalid time gives an
// empty text.
QString UtcText(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODateWithMs) : QString();
}

// A default QJsonValue is null, so the key stays in the object even when there is no value.
QJsonValue OrNull(const std::optional<int>& value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

// Figures computed from the trace, to a tenth: more digits than the station measures say nothing.
QJsonValue Tenths(const std::optional<double>& value) {
    return value ? QJsonValue(std::round(*value * 10.0) / 10.0) : QJsonValue();
}

QJsonValue OrNull(const QString& text) {
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QByteArray Compact(const QJsonObject& o) {
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

}  // namespace

RunFollower::RunFollower(QString topic, int address, IPublishSink& sink, Clock clock)
    : topic_(std::move(topic)),
      address_(address),
      sink_(sink),
      clock_(std::move(clock)),
      watcher_([this] {
          RunRecordHost host;
          host.station = [this] {
              RunStation s;
              s.model = QStringLiteral("7640");
              s.address = address_;
              s.serial = state_.serialText;
              return s;
          };
          host.clock = &clock_;
          host.keepFiles = false;
          host.finished = [this](const RunWriter& run) { PublishEnd(run); };
          return host;
      }()) {
    state_.portOpen = 1;
}

bool RunFollower::Take(const QByteArray& reply) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(reply.constData());
    const auto length = static_cast<int>(reply.size());
    if (length < 4 || bytes[1] != 'P') {
        return false;
    }
    DecodeReply(StationModel::Ri7640, state_, bytes + kPayloadBody, length - kPayloadBody);
    watcher_.OnReply(state_, std::span<const uint8_t>(bytes, static_cast<size_t>(length)));
    return true;
}

bool RunFollower::Ask(const QString& text, const Exchange& exchange) {
    QByteArray reply;
    if (exchange(text, reply) < 0) {
        return false;
    }
    // The two characters after the first identify the command: "CD207" gives "D2", which must
    // stand at bytes 2 and 3 of the reply. The check runs before Take, so a reply to some other
    // command never reaches state_ or the watcher.
    const QByteArray code = text.mid(1, 2).toLatin1();
    return reply.size() >= 4 && reply.mid(2, 2) == code && Take(reply);
}

void RunFollower::AfterStatus(const QByteArray& statusReply, const Exchange& exchange) {
    Take(statusReply);  // the hot air going off ends a followed run here
    const bool on = state_.record.channelOn[kHotAir] != 0;
    if (!on) {
        heating_ = false;
        profileAsked_ = false;
        return;
    }
    if (!heating_) {
        heating_ = true;
        heatingSince_ = clock_.Now();
    }
    if (!watcher_.recording() && profileAsked_) {
        return;  // this heating was followed already, or cannot be
    }
    if (!Ask(QStringLiteral("C1H"), exchange)) {
        return;
    }
    if (!watcher_.recording()) {
        const int number = state_.record.profileNumber;
        if (number < kFirstProfile || number > kLastProfile) {
            return;
        }
        // Once per heating: a profile that cannot be read is not asked for again and again.
        profileAsked_ = true;
        startPublished_ = false;
        // The run's events name the station by its serial; read once, it does not change.
        if (state_.serialText.isEmpty()) {
            Ask(kReadSerial, exchange);
        }
        watcher_.OnRunSeen(number, heatingSince_);
        if (!Ask(QStringLiteral("CD2%1").arg(number, 2, 10, QLatin1Char('0')), exchange)) {
            watcher_.OnReplyError();
        }
        return;
    }
    PublishStartOnce();
}

void RunFollower::OnStationLost() {
    watcher_.OnConnectionLost();
    // A heating the station comes back in may have gone on unseen: not followed.
    heating_ = true;
    // With both flags set and no recording, AfterStatus returns early until a status shows the hot
    // air off, which clears them.
    profileAsked_ = true;
}

// A run starts for the topic with its first sample: hot air that was switched on without a
// profile running shows no progress and is no run.
void RunFollower::PublishStartOnce() {
    const RunWriter* run = watcher_.current();
    if (run == nullptr || startPublished_ || run->record().samples.empty()) {
        return;
    }
    startPublished_ = true;
    const RunRecord& r = run->record();
    QJsonArray points;
    for (const ProfilePoint& p : r.points) {
        points.append(QJsonObject{{QStringLiteral("seconds"), p.time},
                                  {QStringLiteral("temperature"), p.temperature},
                                  {QStringLiteral("air"), p.air}});
    }
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("start");
    o[QStringLiteral("model")] = r.station.model;
    o[QStringLiteral("address")] = address_;
    o[QStringLiteral("serial")] = OrNull(r.station.serial.trimmed());
    o[QStringLiteral("profile")] = r.profileNumber;
    o[QStringLiteral("points")] = points;
    o[QStringLiteral("total_time")] = PlannedCurve(r.points).TotalTime();
    o[QStringLiteral("unit")] = UnitLetter(r.station.unit);
    o[QStringLiteral("tolerance")] = r.judging.tolerance;
    o[QStringLiteral("started")] = UtcText(r.started);
    sink_.Publish(topic_, Compact(o), Delivery::Event);
}

void RunFollower::PublishEnd(const RunWriter& run) {
    if (!startPublished_) {
        return;  // nothing was announced: no run to close
    }
    startPublished_ = false;
    const RunRecord& r = run.record();
    const RunVerdict v = run.Verdict();
    QJsonObject o;
    o[QStringLiteral("event")] = QStringLiteral("end");
    o[QStringLiteral("model")] = r.station.model;
    o[QStringLiteral("address")] = address_;
    o[QStringLiteral("serial")] = OrNull(r.station.serial.trimmed());
    o[QStringLiteral("profile")] = r.profileNumber;
    o[QStringLiteral("end")] = RunEndKey(r.end);
    o[QStringLiteral("end_text")] = RunEndText(r.end);
    o[QStringLiteral("pass")] = v.pass;
    o[QStringLiteral("reason")] = v.reason;
    o[QStringLiteral("unit")] = UnitLetter(r.station.unit);
    o[QStringLiteral("tolerance")] = r.judging.tolerance;
    o[QStringLiteral("max_deviation")] = Tenths(v.maxDeviation);
    o[QStringLiteral("max_deviation_at")] =
        v.maxDeviation ? Tenths(v.maxDeviationAt) : QJsonValue();
    o[QStringLiteral("first_outside_at")] = Tenths(v.firstOutsideAt);
    o[QStringLiteral("outside_seconds")] = Tenths(v.outsideSeconds);
    o[QStringLiteral("peak")] = OrNull(v.peak);
    o[QStringLiteral("peak_at")] = v.peak ? Tenths(v.peakAt) : QJsonValue();
    o[QStringLiteral("samples")] = static_cast<int>(r.samples.size());
    o[QStringLiteral("last_time")] =
        r.samples.empty() ? QJsonValue(0) : Tenths(r.samples.back().Seconds());
    o[QStringLiteral("started")] = UtcText(r.started);
    o[QStringLiteral("ended")] = UtcText(r.ended);
    sink_.Publish(topic_, Compact(o), Delivery::Event);
}
