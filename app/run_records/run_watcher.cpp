#include "run_watcher.h"

#include <QUuid>

#include <algorithm>

#include "clock.h"
#include "run_files.h"
#include "run_report.h"
#include "station_state.h"

namespace {

constexpr int kHotAir = 2;  // record index of the hot-air channel
constexpr int kTraceSize = 900;
constexpr uint8_t kAccepted = 'P';
constexpr uint8_t kRefused = 'N';
// A station that switches off this close to the profile's end has finished it.
constexpr int kEndSlackSeconds = 2;

bool Is(std::span<const uint8_t> reply, char group, char sub) {
    return reply.size() >= 4 && reply[2] == static_cast<uint8_t>(group) &&
           reply[3] == static_cast<uint8_t>(sub);
}

// The count is limited to 0 to 9 before it is used as a loop bound over the record's arrays.
std::vector<ProfilePoint> PointsOf(const StationRecord& r) {
    std::vector<ProfilePoint> points;
    const int count = std::clamp(r.profilePointCount, 0, 9);
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<size_t>(i);
        points.push_back({r.profileTime[k], r.profileTemp[k], r.profileAir[k]});
    }
    return points;
}

// Point times are durations, so the length of the run is their sum: 60, 90 and 30 give 180 s.
int TotalOf(const std::vector<ProfilePoint>& points) {
    int total = 0;
    for (const ProfilePoint& p : points) {
        total += p.time;
    }
    return total;
}

}  // namespace

RunWatcher::RunWatcher(RunRecordHost host) : host_(std::move(host)) {}

RunWatcher::~RunWatcher() = default;

void RunWatcher::OnRunPressed(const StationState& state, std::optional<int> number) {
    // The runner refuses while the hot air works or the port is closed, and sends no profile
    // read without a selection: no run of ours starts then.
    if (state.portOpen == 0 || state.record.channelOn[kHotAir] != 0 || !number || recording()) {
        return;
    }
    OnRunSeen(*number, host_.clock ? host_.clock->Now() : QDateTime::currentDateTime());
}

// This only arms; the record starts in OnReply. While a run is recorded, the call is ignored.
void RunWatcher::OnRunSeen(int number, const QDateTime& at) {
    if (recording()) {
        return;
    }
    armedNumber_ = number;
    armedAt_ = at;
}

void RunWatcher::OnStopPressed(const StationState& state) {
    if (state.portOpen == 0) {
        return;
    }
    armedNumber_.reset();
    if (recording()) {
        End(RunEnd::StoppedByUser);
    }
}

void RunWatcher::OnReplyError() {
    armedNumber_.reset();
}

void RunWatcher::OnConnectionLost() {
    armedNumber_.reset();
    versionSeen_ = serialSeen_ = false;  // the next connection may reach another station
    if (recording()) {
        End(RunEnd::ConnectionLost);
    }
}

void RunWatcher::OnStoppedBy(RunEnd end, const QString& cause) {
    armedNumber_.reset();
    if (recording()) {
        End(end, cause);
    }
}

void RunWatcher::OnReply(const StationState& state, std::span<const uint8_t> reply) {
    if (reply.size() < 4) {
        return;
    }
    if (reply[1] == kRefused) {
        OnReplyError();
        return;
    }
    if (reply[1] != kAccepted) {
        return;
    }
    const StationRecord& r = state.record;
    if (Is(reply, 'S', '1') || Is(reply, 'S', '2')) {
        (reply[3] == '1' ? versionSeen_ : serialSeen_) = true;
        if (recording()) {
            // Read for this run after it began: the record takes the station's texts now.
            writer_->SetIdentity(state.versionText, state.serialText);
        }
        return;
    }
    if (Is(reply, 'D', '2')) {
        if (armedNumber_ && r.profileNumber == *armedNumber_) {
            Begin(state);
        } else if (recording()) {
            seenCount_ = 0;  // the profile reply empties the trace
        }
        return;
    }
    if (!recording()) {
        return;
    }
    if (Is(reply, '3', '3') && host_.hotAirOffEnds) {
        // Not from Stop (that ends the record before its reply).
        End(*host_.hotAirOffEnds);
        return;
    }
    if (Is(reply, '1', 'H')) {
        TakeSample(state);
        if (!recording()) {
            return;
        }
    }
    if (r.channelOn[kHotAir] != 0) {
        hotAirSeenOn_ = true;
    } else if (hotAirSeenOn_) {
        // The trace stops while the runner page is not shown: the time since the start
        // counts too.
        const auto& samples = writer_->record().samples;
        const QDateTime now = host_.clock ? host_.clock->Now() : QDateTime::currentDateTime();
        const auto wall = static_cast<int>(writer_->record().started.secsTo(now));
        const int reached = std::max(samples.empty() ? 0 : samples.back().time, wall);
        const int total = TotalOf(writer_->record().points);
        End(reached >= total - kEndSlackSeconds ? RunEnd::Completed : RunEnd::StoppedByStation);
    }
}

void RunWatcher::Begin(const StationState& state) {
    const StationRecord& r = state.record;
    if (PointsOf(r).empty()) {
        armedNumber_.reset();  // an empty profile does not run
        return;
    }
    RunRecord record;
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (host_.station) {
        record.station = host_.station();
    }
    record.station.unit = r.unit;
    record.profileNumber = *armedNumber_;
    record.points = PointsOf(r);
    record.started = armedAt_;
    record.judging = judging_;
    record.note = note_;
    armedNumber_.reset();
    writer_ = std::make_unique<RunWriter>();
    seenCount_ = r.runSampleCount;
    hotAirSeenOn_ = r.channelOn[kHotAir] != 0;
    reported_ = false;
    if (!host_.keepFiles) {
        writer_->StartInMemory(std::move(record));
    } else if (!writer_->Start(host_.folder ? host_.folder() : QString(), std::move(record))) {
        Report(false);
        writer_.reset();
        return;
    }
    if (IdentityWanted() && host_.readIdentity) {
        host_.readIdentity();
    }
}

void RunWatcher::TakeSample(const StationState& state) {
    const StationRecord& r = state.record;
    if (r.runSampleCount == seenCount_) {
        return;  // not accepted by the runner
    }
    seenCount_ = r.runSampleCount;
    const auto at = static_cast<size_t>((r.runSampleCount + kTraceSize - 1) % kTraceSize);
    RunSample sample{r.runTimes[at], r.runTemps[at], r.runAir};
    // The trace keeps whole seconds; the tenths of the status just accepted are this sample's.
    if (r.runTimeTenths >= 0 && r.runTimeTenths / 10 == sample.time) {
        sample.tenths = r.runTimeTenths;
    }
    Report(writer_->AddSample(sample));
    if (sample.Seconds() >= TotalOf(writer_->record().points)) {
        End(RunEnd::Completed);
    }
}

void RunWatcher::End(RunEnd end, const QString& cause) {
    const QDateTime now = host_.clock ? host_.clock->Now() : QDateTime::currentDateTime();
    Report(writer_->Finish(end, now, cause));
    if (host_.keepFiles) {
        Report(writer_->WriteReport());  // evidence too: written, then read back as a PDF
    }
    const std::unique_ptr<RunWriter> done = std::move(writer_);
    if (host_.finished) {
        host_.finished(*done);
    }
}

// Once a failure is noted, later ones in the same run stay silent; Begin clears the flag.
void RunWatcher::Report(bool written) {
    if (written || reported_) {
        return;
    }
    reported_ = true;
    if (host_.reportFailure && writer_) {
        host_.reportFailure(writer_->lastError());
    }
}
