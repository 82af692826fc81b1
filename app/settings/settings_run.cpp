#include "settings_run.h"

#include "clock.h"
#include "curve_calls.h"
#include "decoding.h"
#include "headless_console.h"
#include "link_failure_text.h"
#include "reply_reader.h"
#include "reply_tables.h"
#include "settings_plan.h"

namespace {

constexpr int kBodyOffset = 2;  // address and 'P'/'N' come first
constexpr uint8_t kAccepted = 'P';
constexpr uint8_t kRefused = 'N';

class NoCurve final : public CurveCalls {
  public:
    int SetScale(int, int) override { return 0; }
    void DrawGrid() override {}
    void DrawSeries(QRgb, const int*, const int*, unsigned, int) override {}
    void Invalidate() override {}
};

}  // namespace

QString OutcomeText(StationOutcome outcome) {
    switch (outcome) {
        case StationOutcome::Read:
            return QStringLiteral("read");
        case StationOutcome::Matching:
            return QStringLiteral("matching");
        case StationOutcome::Different:
            return QStringLiteral("differences");
        case StationOutcome::NoAnswer:
            return QStringLiteral("no answer, skipped");
        case StationOutcome::Failed:
            return QStringLiteral("failed");
        case StationOutcome::Stopped:
            return QStringLiteral("not reached, stopped");
    }
    return QString();
}

QString SettingsProgress::Text() const {
    return QStringLiteral("station %1 of %2 (address %3): %4 of %5")
        .arg(stationIndex + 1)
        .arg(stationCount)
        .arg(QString::asprintf("%03d", address))
        .arg(step)
        .arg(steps);
}

SettingsRun::SettingsRun(ISettingsLink& link, const IClock& clock) : link_(link), clock_(clock) {
    link_.SetReceiver([this](LinkResult result, const uint8_t* payload, int length) {
        OnResult(result, payload, length);
    });
}

SettingsRun::~SettingsRun() {
    link_.SetReceiver({});
}

bool SettingsRun::StartRead(StationModel model, int address, std::optional<StationSettings> file,
                            QString* error) {
    if (file && file->model != model) {
        *error = QStringLiteral("the settings file is for a %1, the station is a %2")
                     .arg(ModelNumber(file->model), ModelNumber(model));
        return false;
    }
    file_ = std::move(file);
    writes_.clear();
    return Begin(file_ ? Task::Compare : Task::Save, model, {address}, error);
}

bool SettingsRun::StartApply(const StationSettings& file, StationModel model, int first, int last,
                             QString* error) {
    const SettingsWritePlan plan = BuildWritePlan(file, model);
    if (!plan.Ok()) {
        *error = plan.refusal;
        return false;
    }
    std::vector<int> addresses;
    for (int a = first; a <= std::max(first, last); ++a) {
        addresses.push_back(a);
    }
    if (running_) {
        *error = QStringLiteral("a settings run is already going on");
        return false;
    }
    file_ = file;
    writes_ = plan.commands;
    return Begin(Task::Apply, model, std::move(addresses), error);
}

bool SettingsRun::Begin(Task task, StationModel model, std::vector<int> addresses, QString* error) {
    if (running_) {
        *error = QStringLiteral("a settings run is already going on");
        return false;
    }
    task_ = task;
    model_ = model;
    addresses_ = std::move(addresses);
    stationIndex_ = 0;
    reports_.clear();
    stopRequested_ = false;
    running_ = true;
    StartStation();
    return true;
}

void SettingsRun::StartStation() {
    state_ = StationState{};
    profiles_.clear();
    steps_.clear();
    if (task_ == Task::Apply) {
        // A harmless read first: a station that does not answer it gets nothing written.
        steps_ << kReadLanguage << writes_;
    }
    readFrom_ = static_cast<int>(steps_.size());
    steps_ << SettingsReadPlan(model_);
    step_ = 0;
    SendStep();
}

void SettingsRun::SendStep() {
    const int address = addresses_[stationIndex_];
    if (callbacks_.progress) {
        callbacks_.progress({static_cast<int>(stationIndex_), static_cast<int>(addresses_.size()),
                             address, step_, static_cast<int>(steps_.size())});
    }
    const QString& command = steps_[step_];
    if (link_.Submit(static_cast<uint8_t>(address), command, kReplyTimeoutSeconds) != 0) {
        FinishStation({address,
                       StationOutcome::Failed,
                       command + QStringLiteral(": the link is not open"),
                       {},
                       {}});
    }
}

void SettingsRun::OnResult(LinkResult result, const uint8_t* payload, int length) {
    if (!running_) {
        return;
    }
    const int address = addresses_[stationIndex_];
    const QString& command = steps_[step_];
    if (result < 0) {
        if (step_ == 0) {
            FinishStation({address, StationOutcome::NoAnswer, ReadFailText(result), {}, {}});
        } else {
            FinishStation({address,
                           StationOutcome::Failed,
                           command + QStringLiteral(": ") + ReadFailText(result),
                           {},
                           {}});
        }
        return;
    }
    if (length < kBodyOffset + 2 || payload[0] != static_cast<uint8_t>(address)) {
        FinishStation({address,
                       StationOutcome::Failed,
                       command + QStringLiteral(": no valid reply"),
                       {},
                       {}});
        return;
    }
    const uint8_t* body = payload + kBodyOffset;
    const int bodyLength = length - kBodyOffset;
    if (payload[1] == kRefused) {
        const ReplyReader reply(body, bodyLength);
        const QString why =
            ReplyErrorText(model_, static_cast<char>(reply.At(2)), static_cast<char>(reply.At(3)));
        FinishStation({address,
                       StationOutcome::Failed,
                       command + QStringLiteral(" refused: ") + why,
                       {},
                       {}});
        return;
    }
    if (payload[1] != kAccepted) {
        FinishStation({address,
                       StationOutcome::Failed,
                       command + QStringLiteral(": no valid reply"),
                       {},
                       {}});
        return;
    }
    if (step_ >= readFrom_) {
        HeadlessConsole console;  // a settings read shows nothing
        NoCurve curve;
        DecodeReply(model_, state_, body, bodyLength, console, curve);
        if (const int number = ProfileReadNumber(command); number > 0) {
            const StationRecord& r = state_.record;
            ProfileSetting p{number, {}};
            if (r.profileTotalTime > 0 && r.profilePointCount > 0 && r.profilePointCount <= 9) {
                for (int i = 0; i < r.profilePointCount; ++i) {
                    p.points.push_back({r.profileTime[i], r.profileTemp[i], r.profileAir[i]});
                }
            }
            profiles_.push_back(std::move(p));
        }
    }
    if (++step_ < steps_.size()) {
        SendStep();
        return;
    }
    StationReport report{address, StationOutcome::Read, {}, SettingsRead(), {}};
    if (file_) {
        report.rows = CompareSettings(*file_, report.settings);
        const bool same = AllMatch(report.rows);
        report.outcome = same ? StationOutcome::Matching : StationOutcome::Different;
        report.detail = DifferenceText(report.rows);
    }
    FinishStation(std::move(report));
}

StationSettings SettingsRun::SettingsRead() const {
    StationSettings s = SettingsFromState(model_, state_);
    s.address = addresses_[stationIndex_];
    s.time = clock_.Now();
    s.profiles = profiles_;
    return s;
}

void SettingsRun::FinishStation(StationReport report) {
    reports_.push_back(std::move(report));
    if (callbacks_.stationDone) {
        callbacks_.stationDone(reports_.back());
    }
    ++stationIndex_;
    if (stationIndex_ >= addresses_.size()) {
        Finish();
        return;
    }
    if (stopRequested_) {
        for (; stationIndex_ < addresses_.size(); ++stationIndex_) {
            reports_.push_back({addresses_[stationIndex_], StationOutcome::Stopped, {}, {}, {}});
            if (callbacks_.stationDone) {
                callbacks_.stationDone(reports_.back());
            }
        }
        Finish();
        return;
    }
    StartStation();
}

void SettingsRun::Finish() {
    running_ = false;
    if (callbacks_.finished) {
        callbacks_.finished();
    }
}
