/*
 * Drives reading, comparing and writing of settings over a link, one station and one command at a
 * time. StartStation lays out a station's commands in steps_, SendStep submits the current one,
 * and OnResult judges the reply and either sends the next or closes the station. FinishStation
 * stores the report and moves to the next address until Finish ends the run. Replies to reads are
 * decoded into state_ and profiles_, from which the settings are assembled and, when there is a
 * file, compared with it. An apply writes first and then reads everything back, so its verdict
 * includes what the station really holds.
 */
#include "settings_run.h"

#include <algorithm>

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

// DecodeReply needs a curve to draw on. This one ignores the calls, since a settings run uses only
// the decoded record.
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
        case StationOutcome::Written:
            return QStringLiteral("written and verified");
        case StationOutcome::Different:
            return QStringLiteral("differences");
        case StationOutcome::NoAnswer:
            return QStringLiteral("no answer, skipped");
        case StationOutcome::Failed:
            return QStringLiteral("failed");
        case StationOutcome::Interrupted:
            return QStringLiteral("interrupted");
        case StationOutcome::Stopped:
            return QStringLiteral("not reached, stopped");
    }
    return QString();
}

QString ResultText(const StationReport& report) {
    const QString text = OutcomeText(report.outcome);
    // Only an apply has a command count, so a failed read stays plain "failed". An apply that
    // broke off after 3 of its 20 writes gives "failed after 3 of 20 commands"; one that failed
    // while reading back gives "20 of 20", because reads are not counted.
    if ((report.outcome == StationOutcome::Failed ||
         report.outcome == StationOutcome::Interrupted) &&
        report.commandCount > 0) {
        return QStringLiteral("%1 after %2 of %3 commands")
            .arg(text)
            .arg(report.accepted.size())
            .arg(report.commandCount);
    }
    return text;
}

QString ApplySummaryText(const std::vector<StationReport>& reports) {
    const auto count = [&reports](StationOutcome outcome) {
        return std::count_if(reports.begin(), reports.end(),
                             [outcome](const StationReport& r) { return r.outcome == outcome; });
    };
    // These four counts are shown even when zero; interrupted and unreached stations are added
    // only if there are some. Read and Matching are left out, being outcomes of runs that write
    // nothing.
    QString text = QStringLiteral("%1 written, %2 with differences, %3 failed, %4 skipped")
                       .arg(count(StationOutcome::Written))
                       .arg(count(StationOutcome::Different))
                       .arg(count(StationOutcome::Failed))
                       .arg(count(StationOutcome::NoAnswer));
    if (const auto n = count(StationOutcome::Interrupted); n > 0) {
        text += QStringLiteral(", %1 interrupted").arg(n);
    }
    if (const auto n = count(StationOutcome::Stopped); n > 0) {
        text += QStringLiteral(", %1 not reached").arg(n);
    }
    return text;
}

// The station index counts from 0 and is shown from 1, whereas step is shown as it is, the number
// of commands already done. The first command of eight to address 7, first of four stations, reads
// "station 1 of 4 (address 007): 0 of 8".
QString SettingsProgress::Text() const {
    return QStringLiteral("station %1 of %2 (address %3): %4 of %5")
        .arg(stationIndex + 1)
        .arg(stationCount)
        .arg(QString::asprintf("%03d", address))
        .arg(step)
        .arg(steps);
}

// The receiver captures this, so the destructor must take it back before the object goes. The link
// and the clock are held by reference and must outlive the run.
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
    // The presence of a file decides the task: with one the station is compared, without one its
    // settings are only read. No writes are left in the list, so the station gets reads alone.
    return Begin(file_ ? Task::Compare : Task::Save, model, {address}, error);
}

bool SettingsRun::StartApply(const StationSettings& file, StationModel model, int first, int last,
                             QString* error) {
    // The plan is built once, before any address is contacted, so a file with a bad value is
    // refused without a single command being sent.
    const SettingsWritePlan plan = BuildWritePlan(file, model);
    if (!plan.Ok()) {
        *error = plan.refusal;
        return false;
    }
    std::vector<int> addresses;
    // The range includes both ends: 3 to 5 gives three stations. If last is below first, only
    // first is used, so the list is never empty.
    for (int a = first; a <= std::max(first, last); ++a) {
        addresses.push_back(a);
    }
    // Tested here as well as in Begin, because the file and the writes replaced below are still in
    // use by a run under way.
    if (running_) {
        *error = QStringLiteral("a settings run is already going on");
        return false;
    }
    file_ = file;
    writes_ = plan.commands;
    return Begin(Task::Apply, model, std::move(addresses), error);
}

// Needs at least one address, since StartStation uses the first at once. If the link refuses the
// requests, the whole run can be over, callbacks included, before this returns true.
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
    interruptRequested_ = false;
    running_ = true;
    StartStation();
    return true;
}

void SettingsRun::Interrupt() {
    if (running_) {
        // Only sets flags, as a request may be on its way. OnResult acts on the first between two
        // commands of a station, FinishStation on the second between two stations.
        interruptRequested_ = true;
        stopRequested_ = true;
    }
}

void SettingsRun::StartStation() {
    // Everything collected from the previous station is dropped, so that its values cannot turn up
    // in this one's report.
    state_ = StationState{};
    profiles_.clear();
    accepted_.clear();
    echoRows_.clear();
    steps_.clear();
    if (task_ == Task::Apply) {
        // A harmless read first: a station that does not answer it gets nothing written.
        steps_ << kReadLanguage;
    }
    // The two marks split steps_ into probe, writes and reads. With 20 writes, writeFrom_ is 1 and
    // readFrom_ is 21; in a run that only reads, both are 0 and the write range is empty.
    writeFrom_ = static_cast<int>(steps_.size());
    steps_ << writes_;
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
    // No result will follow a refused request, so the station has to be closed here or the run
    // would stand still. Fail then starts the next station, which comes back to this method.
    if (link_.Submit(static_cast<uint8_t>(address), command, kReplyTimeoutSeconds) != 0) {
        Fail(QStringLiteral(": the link is not open"));
    }
}

// Describes the station at stationIndex_, so it must be called before the index moves on, or after
// it for the next one. Write counts are filled in only for an apply.
StationReport SettingsRun::Report(StationOutcome outcome, const QString& detail) const {
    StationReport report;
    report.address = addresses_[stationIndex_];
    report.outcome = outcome;
    report.detail = detail;
    if (task_ == Task::Apply) {
        report.commandCount = static_cast<int>(writes_.size());
        report.accepted = accepted_;
    }
    return report;
}

// The command under way failed for `why`: the station is left there, and the report says how far
// the writes had come.
void SettingsRun::Fail(const QString& why) {
    // The reason brings its own separator, such as ": " or " refused: ", and is joined directly to
    // the command.
    QString detail = steps_[step_] + why;
    if (step_ >= readFrom_ && task_ == Task::Apply) {
        detail = QStringLiteral("reading back: ") + detail;
    }
    if (task_ == Task::Apply) {
        detail += accepted_.isEmpty()
                      ? QStringLiteral("; nothing written")
                      : QStringLiteral("; accepted: ") + accepted_.join(QStringLiteral(", "));
    }
    FinishStation(Report(StationOutcome::Failed, detail));
}

// The positive reply to a parameter command echoes what the station stored, in the command's
// own fields: anything else means it holds other values than those sent.
void SettingsRun::CheckEcho(const QString& command, const uint8_t* body, int length) {
    // Only commands whose second character is one of these groups are compared; others pass
    // without a row.
    static const QString kEchoing = QStringLiteral("679ABC");
    if (command.size() < 4 || !kEchoing.contains(command[1])) {
        return;
    }
    const ReplyReader reply(body, length);
    constexpr int kDataStart = 5;  // group, sub-code, two flag bytes, tool byte
    const QString sent = command.mid(3);
    QString echoed;
    // The command's fields start at its index 3 and the echoed ones at kDataStart. A
    // seven-character command therefore has four characters to compare, from body bytes 5 to 8.
    // Unprintable bytes become '?', which keeps the row readable and still shows up as a
    // difference from a digit.
    for (int i = 0; i < sent.size(); ++i) {
        const uint8_t c = reply.At(kDataStart + i);
        echoed += c >= 0x20 && c < 0x7F ? QLatin1Char(static_cast<char>(c)) : QLatin1Char('?');
    }
    if (QLatin1Char(reply.Group()) != command[1] || QLatin1Char(reply.SubCode()) != command[2] ||
        echoed != sent) {
        echoRows_.push_back({QStringLiteral("reply to ") + command, sent, echoed, true});
    }
}

void SettingsRun::OnResult(LinkResult result, const uint8_t* payload, int length) {
    // A result that arrives after the run has ended belongs to no step and is dropped.
    if (!running_) {
        return;
    }
    const QString& command = steps_[step_];
    if (result < 0) {
        // No result for the first command means that nobody answers at this address, and the
        // station is skipped. Later on, the same result is a failure, since the station had
        // already replied.
        if (step_ == 0) {
            FinishStation(Report(StationOutcome::NoAnswer, ReadFailText(result)));
        } else {
            Fail(QStringLiteral(": ") + ReadFailText(result));
        }
        return;
    }
    // The reply must hold the address, the verdict and at least two body bytes, and must come from
    // the station that was asked.
    if (length < kBodyOffset + 2 || payload[0] != static_cast<uint8_t>(addresses_[stationIndex_])) {
        Fail(QStringLiteral(": no valid reply"));
        return;
    }
    const uint8_t* body = payload + kBodyOffset;
    const int bodyLength = length - kBodyOffset;
    if (payload[1] == kRefused) {
        const ReplyReader reply(body, bodyLength);
        Fail(QStringLiteral(" refused: ") + ReplyErrorText(model_, static_cast<char>(reply.At(2)),
                                                           static_cast<char>(reply.At(3))));
        return;
    }
    if (payload[1] != kAccepted) {
        Fail(QStringLiteral(": no valid reply"));
        return;
    }
    if (step_ >= writeFrom_ && step_ < readFrom_) {
        // A write counts as accepted even if its echo differs; the difference is kept as a row and
        // counts in the final comparison.
        accepted_ << command;
        CheckEcho(command, body, bodyLength);
    }
    if (step_ >= readFrom_) {
        HeadlessConsole console;  // a settings read shows nothing
        NoCurve curve;
        DecodeReply(model_, state_, body, bodyLength, console, curve);
        // Each profile is copied out right after its own reply, because the record has room for
        // just one and the next profile read uses the same fields.
        if (const int number = ProfileReadNumber(command); number > 0) {
            const StationRecord& r = state_.record;
            ProfileSetting p{number, {}};
            // A profile with no total time, or with a point count outside 1 to 9, is recorded
            // without points, the form that a write plan turns into a delete.
            if (r.profileTotalTime > 0 && r.profilePointCount > 0 && r.profilePointCount <= 9) {
                for (int i = 0; i < r.profilePointCount; ++i) {
                    p.points.push_back({r.profileTime[i], r.profileTemp[i], r.profileAir[i]});
                }
            }
            profiles_.push_back(std::move(p));
        }
    }
    // An interrupt is looked at only while commands remain. If it comes during the last one, the
    // station is complete and gets its normal report.
    if (++step_ < steps_.size()) {
        if (interruptRequested_) {
            FinishStation(Report(StationOutcome::Interrupted,
                                 accepted_.isEmpty() ? QStringLiteral("nothing written")
                                                     : QStringLiteral("accepted: ") +
                                                           accepted_.join(QStringLiteral(", "))));
            return;
        }
        SendStep();
        return;
    }
    StationReport report = Report(StationOutcome::Read);
    report.settings = SettingsRead();
    if (file_) {
        // Echo differences come first, then those found by reading back. Both go into AllMatch, so
        // an apply is "written and verified" only if neither kind shows a difference.
        report.rows = echoRows_;
        const std::vector<CompareRow> compared = CompareSettings(*file_, report.settings);
        report.rows.insert(report.rows.end(), compared.begin(), compared.end());
        const bool same = AllMatch(report.rows);
        report.outcome = !same                  ? StationOutcome::Different
                         : task_ == Task::Apply ? StationOutcome::Written
                                                : StationOutcome::Matching;
        report.detail = DifferenceText(report.rows);
    }
    FinishStation(std::move(report));
}

StationSettings SettingsRun::SettingsRead() const {
    StationSettings s = SettingsFromState(model_, state_);
    s.address = addresses_[stationIndex_];
    s.time = clock_.Now();
    // Profiles come from the list gathered during the reads, as the state holds only the latest
    // one.
    s.profiles = profiles_;
    return s;
}

void SettingsRun::FinishStation(StationReport report) {
    reports_.push_back(std::move(report));
    if (callbacks_.stationDone) {
        callbacks_.stationDone(reports_.back());
    }
    // Advanced after the callback and before the stop check, so a stop asked for in stationDone
    // still takes effect before the next station is contacted.
    ++stationIndex_;
    if (stationIndex_ >= addresses_.size()) {
        Finish();
        return;
    }
    if (stopRequested_) {
        for (; stationIndex_ < addresses_.size(); ++stationIndex_) {
            reports_.push_back(Report(StationOutcome::Stopped));
            // accepted_ still holds the commands of the last station that was contacted; these
            // stations received none.
            reports_.back().accepted.clear();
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
    // Cleared before the callback, so that finished can start a new run at once.
    running_ = false;
    interruptRequested_ = false;
    if (callbacks_.finished) {
        callbacks_.finished();
    }
}
