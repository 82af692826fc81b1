/*
 * Drives settings exchanges with one station at a time as a state machine: a request goes out, and
 * its result, coming back through the link's receiver, decides the next step. The public start
 * methods fill the run's members and Begin hands over to StartStation, which builds the list of
 * commands in steps_; SendStep submits one and OnResult judges it, moves step_ on and sends the
 * next. An apply lines up reads, writes and a second set of reads in that one list. A station ends
 * through FinishStation, which files its report and starts the next station or ends the run. A
 * failed or interrupted 7640 apply may first detour through two closing commands.
 */
#include "settings_run.h"

#include <algorithm>

#include "clock.h"
#include "command_set.h"
#include "decoding.h"
#include "link_failure_text.h"
#include "reply_reader.h"
#include "reply_tables.h"
#include "settings_plan.h"

namespace {

constexpr int kBodyOffset = 2;  // address and 'P'/'N' come first
constexpr uint8_t kAccepted = 'P';
constexpr uint8_t kRefused = 'N';
// A profile read's reply, in the data after the tool byte: number, count, total time, points.
constexpr int kProfileCountAt = 2;
// The number takes two digits at 0 and 1, the count byte is at 2 and the total time at 3 and 4, so
// the points begin at 5. Point i starts at 5 + 5 * i: the second point has its time at 10, its
// temperature at 12 and its air at 14.
constexpr int kProfilePointsAt = 5;
constexpr int kProfilePointSize = 5;
constexpr int kMaxProfilePoints = 9;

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
        case StationOutcome::DryRun:
            return QStringLiteral("dry run, nothing written");
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // about an outcome without a text.
    return QString();
}

QString ResultText(const StationReport& report) {
    const QString text = OutcomeText(report.outcome);
    // commandCount stays 0 for a save or a compare, so their failures show the plain text. An
    // apply that failed in its first reads does get here, as "failed after 0 of 20 commands".
    if ((report.outcome == StationOutcome::Failed ||
         report.outcome == StationOutcome::Interrupted) &&
        report.commandCount > 0) {
        return QStringLiteral("%1 after %2 of %3 commands")
            .arg(text)
            .arg(report.accepted.size())
            .arg(report.commandCount);
    }
    if (report.outcome == StationOutcome::DryRun) {
        return QStringLiteral("%1, would send %2 commands").arg(text).arg(report.planned.size());
    }
    return text;
}

// Stations that were only read or compared as matching are in none of the counts. The last three
// parts appear only when their count is above zero.
QString ApplySummaryText(const std::vector<StationReport>& reports) {
    const auto count = [&reports](StationOutcome outcome) {
        return std::count_if(reports.begin(), reports.end(),
                             [outcome](const StationReport& r) { return r.outcome == outcome; });
    };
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
    if (const auto n = count(StationOutcome::DryRun); n > 0) {
        text += QStringLiteral(", %1 dry run").arg(n);
    }
    return text;
}

QString SettingsProgress::Text() const {
    // The station index is shown from 1, but step counts finished requests, so the first request
    // of a station shows 0.
    return QStringLiteral("station %1 of %2 (address %3): %4 of %5")
        .arg(stationIndex + 1)
        .arg(stationCount)
        .arg(QString::asprintf("%03d", address))
        .arg(step)
        .arg(steps);
}

SettingsRun::SettingsRun(ISettingsLink& link, const IClock& clock) : link_(link), clock_(clock) {
    // The receiver holds a bare pointer to this object, which is why the destructor takes it off
    // the link again: a result arriving later would otherwise call into a destroyed run.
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
    mode_ = ApplyMode::Write;
    closingWrite_ = -1;
    // The file alone tells a compare from a save: both send the same reads, and OnResult compares
    // only when file_ is set.
    return Begin(file_ ? Task::Compare : Task::Save, model, {address}, error);
}

bool SettingsRun::StartApply(const StationSettings& file, StationModel model, int first, int last,
                             QString* error, ApplyMode mode) {
    // The plan is built before any member is touched, so a refused file leaves the object as it
    // was and sends nothing.
    const SettingsWritePlan plan = BuildWritePlan(file, model);
    if (!plan.Ok()) {
        *error = plan.refusal;
        return false;
    }
    std::vector<int> addresses;
    // The upper bound is never below first, so there is at least one address: 3 to 6 gives four
    // stations, and 5 to 3 gives only 5.
    for (int a = first; a <= std::max(first, last); ++a) {
        addresses.push_back(a);
    }
    // Begin makes this check as well, but here it has to come before the assignments below: a run
    // under way still compares with file_ and takes its commands from writes_.
    if (running_) {
        *error = QStringLiteral("a settings run is already going on");
        return false;
    }
    file_ = file;
    writes_ = plan.commands;
    mode_ = mode;
    // The last "C440" in the plan is the one that leaves profile mode for good, hence the search
    // from the end. Commands are accepted strictly in plan order, so comparing accepted_.size()
    // with this index later tells whether it got through. The result is -1 when the plan has no
    // such command.
    closingWrite_ = model == StationModel::Ri7640
                        ? static_cast<int>(writes_.lastIndexOf(ProfileModeCommand(false)))
                        : -1;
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
    interruptRequested_ = false;
    // Set before the first request, because a link that is not open fails inside SendStep: with
    // one station the whole run, its callbacks included, can be over before Begin returns true.
    running_ = true;
    StartStation();
    return true;
}

// Nothing is cancelled here. OnResult sees interruptRequested_ between two steps and ends the
// station; FinishStation then sees stopRequested_ and reports the remaining ones. A station whose
// last step was already under way ends with its normal result.
void SettingsRun::Interrupt() {
    if (running_) {
        interruptRequested_ = true;
        stopRequested_ = true;
    }
}

// Everything gathered for one station is cleared here, so no values, accepted commands or closing
// results pass into the next station's report.
void SettingsRun::StartStation() {
    state_ = StationState{};
    profiles_.clear();
    accepted_.clear();
    echoRows_.clear();
    backupPath_.clear();
    closingFor_.reset();
    closingFailures_.clear();
    closingModeOff_ = false;
    closingHotAirOff_ = false;
    writesSent_ = false;
    retried_ = false;
    // An apply reads everything first: a station that does not answer the harmless "C1A" gets
    // nothing, and its model is checked and its settings kept before the first write.
    steps_ = SettingsReadPlan(model_);
    // writeFrom_ and readFrom_ mark the borders inside steps_. With 12 reads and 20 writes they
    // are 12 and 32, and the list has 44 steps. In a dry run both equal the list's size, so no
    // step counts as a write.
    writeFrom_ = static_cast<int>(steps_.size());
    if (task_ == Task::Apply && mode_ == ApplyMode::Write) {
        steps_ << writes_;
    }
    readFrom_ = static_cast<int>(steps_.size());
    if (task_ == Task::Apply && mode_ == ApplyMode::Write) {
        steps_ << SettingsReadPlan(model_);
    }
    step_ = 0;
    SendStep();
}

SettingsRun::Phase SettingsRun::PhaseOf(int step) const {
    // Outside an apply there is only one block of reads, so the borders do not matter.
    if (task_ != Task::Apply || step < writeFrom_) {
        return Phase::Reading;
    }
    return step < readFrom_ ? Phase::Writing : Phase::ReadingBack;
}

void SettingsRun::SendStep() {
    const int address = addresses_[stationIndex_];
    // While a report waits in closingFor_, requests come from closing_ instead of steps_, and no
    // progress is reported for them.
    if (closingFor_) {
        const QString& command = closing_[closingStep_];
        // A closing command that cannot be submitted counts as failed and the sequence goes on to
        // the next one, so a closed link still brings the station to its end.
        if (link_.Submit(static_cast<uint8_t>(address), command, kReplyTimeoutSeconds) != 0) {
            OnClosingFailure(command + QStringLiteral(": the link is not open"));
        }
        return;
    }
    if (callbacks_.progress) {
        callbacks_.progress({static_cast<int>(stationIndex_), static_cast<int>(addresses_.size()),
                             address, step_, static_cast<int>(steps_.size())});
    }
    const QString& command = steps_[step_];
    if (PhaseOf(step_) == Phase::Writing) {
        // Set before the result is known, and even if the submit fails: a write without a
        // confirmed reply may have reached the station, so the closing sequence has to assume that
        // it did.
        writesSent_ = true;
    }
    if (link_.Submit(static_cast<uint8_t>(address), command, kReplyTimeoutSeconds) != 0) {
        Fail(QStringLiteral(": the link is not open"));
    }
}

StationReport SettingsRun::Report(StationOutcome outcome, const QString& detail) const {
    StationReport report;
    report.address = addresses_[stationIndex_];
    report.outcome = outcome;
    report.detail = detail;
    // A station not reached has no progress of its own: what is kept is the last station's.
    if (task_ == Task::Apply && outcome != StationOutcome::Stopped) {
        report.commandCount = static_cast<int>(writes_.size());
        report.accepted = accepted_;
        report.backupPath = backupPath_;
    }
    return report;
}

// The command under way failed for `why`: the report says how far the writes had come.
void SettingsRun::Fail(const QString& why) {
    // Names the command at step_, so it must be called before step_ moves on. It ends the station
    // and may already have started the next one when it returns; callers have to return at once
    // without using per-station members.
    QString detail = steps_[step_] + why;
    if (PhaseOf(step_) == Phase::ReadingBack) {
        detail = QStringLiteral("reading back: ") + detail;
    }
    if (task_ == Task::Apply) {
        detail += accepted_.isEmpty()
                      ? QStringLiteral("; nothing written")
                      : QStringLiteral("; accepted: ") + accepted_.join(QStringLiteral(", "));
    }
    EndStation(Report(StationOutcome::Failed, detail));
}

// The positive reply to a parameter command echoes what the station stored, in the command's
// own fields: anything else means it holds other values than those sent.
void SettingsRun::CheckEcho(const QString& command, const uint8_t* body, int length) {
    static const QString kEchoing = QStringLiteral("679ABC");
    // The second character is the command's group and the third its sub-code; the values start at
    // the fourth. A shorter command carries nothing to compare.
    if (command.size() < 4 || !kEchoing.contains(command[1])) {
        return;
    }
    const ReplyReader reply(body, length);
    constexpr int kDataStart = 5;  // group, sub-code, two flag bytes, tool byte
    const QString sent = command.mid(3);
    QString echoed;
    // Compares as many bytes as were sent: a command of seven characters has its last four held
    // against body bytes 5 to 8. Bytes that are not printable ASCII become '?', so the row stays
    // readable.
    for (int i = 0; i < sent.size(); ++i) {
        const uint8_t c = reply.At(kDataStart + i);
        echoed += c >= 0x20 && c < 0x7F ? QLatin1Char(static_cast<char>(c)) : QLatin1Char('?');
    }
    if (QLatin1Char(reply.Group()) != command[1] || QLatin1Char(reply.SubCode()) != command[2] ||
        echoed != sent) {
        // A differing echo does not fail the command, which stays in accepted_. The row is kept
        // and joins those of the final comparison.
        echoRows_.push_back({QStringLiteral("reply to ") + command, sent, echoed, true});
    }
}

// A read's reply into the record; a profile is taken as the station sent it, points and all,
// even when its times add up to 0 s. False (the station failed) when the profile reply is not
// the one asked for.
bool SettingsRun::TakeRead(const QString& command, const uint8_t* body, int length) {
    DecodeReply(model_, state_, body, length);  // a settings read shows and draws nothing
    const int number = ProfileReadNumber(command);
    if (number <= 0) {
        return true;
    }
    const ReplyReader reply(body, length);
    const int count = reply.Byte(kProfileCountAt);
    // The reply must name the profile that was asked for, or its points would be filed under the
    // wrong number. The limit on the count also keeps a garbled byte from producing a long list of
    // points.
    if (reply.Group() != 'D' || reply.SubCode() != '2' || reply.Digits2(0) != number ||
        count > kMaxProfilePoints) {
        Fail(QStringLiteral(": no valid reply"));
        return false;
    }
    ProfileSetting p{number, {}};
    for (int i = 0; i < count; ++i) {
        const int at = kProfilePointsAt + kProfilePointSize * i;
        // The temperature is read as signed and anything below zero is stored as 0.
        p.points.push_back(
            {reply.Word(at), std::max(reply.SignedWord(at + 2), 0), reply.Byte(at + 4)});
    }
    profiles_.push_back(std::move(p));
    return true;
}

// Every read before an apply's writes is in: checks the model, lists the writes of a dry run or
// keeps the backup. False when the station ends here.
bool SettingsRun::ReadsDone() {
    const StationSettings current = SettingsRead();
    const QString model = ModelNumber(model_);
    // Looks for the model number anywhere in the version text. The exits in this method call
    // FinishStation directly: no write has gone out yet, so there is no profile mode to close.
    if (!current.versionText.contains(model)) {
        FinishStation(Report(StationOutcome::Failed,
                             QStringLiteral("the version text \"%1\" is not a %2's (serial "
                                            "number \"%3\"); nothing written")
                                 .arg(current.versionText, model, current.serialText)));
        return false;
    }
    if (mode_ == ApplyMode::DryRun) {
        // A dry run ends here for each station whose model is right. Its rows compare the file
        // with what the station holds now, while planned lists the full set of writes, even those
        // for values that already match.
        StationReport report = Report(StationOutcome::DryRun);
        report.planned = writes_;
        report.settings = current;
        report.rows = CompareSettings(*file_, current);
        report.detail = DifferenceText(report.rows);
        FinishStation(std::move(report));
        return false;
    }
    if (callbacks_.backup) {
        QString text;
        if (!callbacks_.backup(current, &text)) {
            FinishStation(Report(StationOutcome::Failed,
                                 QStringLiteral("no backup kept: %1; nothing written").arg(text)));
            return false;
        }
        backupPath_ = text;
    }
    // The read-back must start from an empty state. Otherwise a value that its replies did not
    // fill in would still hold the one read before the writes, and the profiles would be listed
    // twice.
    state_ = StationState{};
    profiles_.clear();
    return true;
}

bool SettingsRun::IsRetryable(LinkResult result) {
    using namespace link_result;
    return result == kBusy || result == kNak || result == kCrcError || result == kTimeout;
}

void SettingsRun::OnResult(LinkResult result, const uint8_t* payload, int length) {
    // A result that arrives after the run has ended belongs to no step and is dropped.
    if (!running_) {
        return;
    }
    // Closing results must be taken out first, as step_ still points at the command that failed.
    if (closingFor_) {
        OnClosingResult(result, payload, length);
        return;
    }
    const QString& command = steps_[step_];
    const Phase phase = PhaseOf(step_);
    if (result < 0) {
        // A read changes nothing on the station, so it may go once more; a write never does.
        if (phase != Phase::Writing && !retried_ && IsRetryable(result)) {
            retried_ = true;
            SendStep();
            return;
        }
        // A link error on the very first request means the station is not there, so it is reported
        // as skipped. From the second step on, the same error is a failure.
        if (step_ == 0) {
            FinishStation(Report(StationOutcome::NoAnswer,
                                 ReadFailText(result, link_.RequestMayStillArrive())));
        } else {
            Fail(QStringLiteral(": ") + ReadFailText(result, link_.RequestMayStillArrive()));
        }
        return;
    }
    retried_ = false;
    // Four bytes are the least a reply can have: address, 'P' or 'N', group and sub-code. A reply
    // from another address is not taken for this station's.
    if (length < kBodyOffset + 2 || payload[0] != static_cast<uint8_t>(addresses_[stationIndex_])) {
        Fail(QStringLiteral(": no valid reply"));
        return;
    }
    const uint8_t* body = payload + kBodyOffset;
    const int bodyLength = length - kBodyOffset;
    if (payload[1] == kRefused) {
        // In a refusal the two body bytes after group and sub-code are the error characters.
        const ReplyReader reply(body, bodyLength);
        Fail(QStringLiteral(" refused: ") + ReplyErrorText(model_, static_cast<char>(reply.At(2)),
                                                           static_cast<char>(reply.At(3))));
        return;
    }
    if (payload[1] != kAccepted) {
        Fail(QStringLiteral(": no valid reply"));
        return;
    }
    if (phase == Phase::Writing) {
        // Recorded before the echo check, because accepted_ means that the station said yes,
        // whatever values it echoed.
        accepted_ << command;
        CheckEcho(command, body, bodyLength);
    } else if (!TakeRead(command, body, bodyLength)) {
        return;
    }
    ++step_;
    // True once per station, when the last of the first reads is in. This gate stands before the
    // first write, so no write goes out until the model check and any backup have succeeded.
    if (task_ == Task::Apply && step_ == writeFrom_ && !ReadsDone()) {
        return;
    }
    if (step_ < steps_.size()) {
        // Tested only while steps remain and after ReadsDone, so an interrupt during the last of
        // the first reads may still leave a backup.
        if (interruptRequested_) {
            EndStation(Report(StationOutcome::Interrupted,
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
        // Echo rows come first and count in AllMatch, so an apply is reported as written only if
        // both the echoes and the read-back agree with the file. A compare sends no writes and has
        // no echo rows.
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

// A station that ends failed or interrupted. A 7640 that may have been left in profile mode
// (writes sent, the plan's closing "C440" not accepted) first gets the closing "C33", "C440" and
// nothing else, whatever went wrong; a later "hot air on" must not run a stored profile.
void SettingsRun::EndStation(StationReport report) {
    // accepted_.size() is also the index of the next write due. If the closing "C440" is at index
    // 17, 17 accepted commands mean it is still outstanding and the sequence runs; with 18 it has
    // been accepted and the station ends directly.
    if (IsHotAirApply() && writesSent_ && closingWrite_ >= 0 && accepted_.size() <= closingWrite_) {
        // Filling closingFor_ is what switches SendStep and OnResult over to the closing commands;
        // the finished report waits there until both have been tried.
        closingFor_ = std::move(report);
        closing_ = {SwitchCommand(Output::HotAir, false), ProfileModeCommand(false)};
        closingStep_ = 0;
        SendStep();
        return;
    }
    FinishWithState(std::move(report));
}

void SettingsRun::OnClosingResult(LinkResult result, const uint8_t* payload, int length) {
    const QString& command = closing_[closingStep_];
    if (result < 0) {
        OnClosingFailure(command + QStringLiteral(": ") +
                         ReadFailText(result, link_.RequestMayStillArrive()));
        return;
    }
    if (length < kBodyOffset + 2 || payload[0] != static_cast<uint8_t>(addresses_[stationIndex_])) {
        OnClosingFailure(command + QStringLiteral(": no valid reply"));
        return;
    }
    if (payload[1] != kAccepted) {
        OnClosingFailure(command + (payload[1] == kRefused ? QStringLiteral(" refused")
                                                           : QStringLiteral(": no valid reply")));
        return;
    }
    if (closingStep_ == 0) {
        // Each closing step has its own flag, as either may fail alone; LeftStateText reports them
        // separately.
        closingHotAirOff_ = true;
    } else {
        closingModeOff_ = true;
    }
    NextClosingStep();
}

void SettingsRun::OnClosingFailure(const QString& why) {
    // A failure is noted but not repeated, and the next command is still sent: leaving profile
    // mode is worth trying even if hot air could not be switched off.
    closingFailures_ << why;
    NextClosingStep();
}

void SettingsRun::NextClosingStep() {
    if (++closingStep_ < closing_.size()) {
        SendStep();
        return;
    }
    StationReport report = std::move(*closingFor_);
    closingFor_.reset();
    FinishWithState(std::move(report));
}

void SettingsRun::FinishWithState(StationReport report) {
    report.leftState = LeftStateText();
    if (!report.leftState.isEmpty()) {
        report.detail += QStringLiteral("; ") + report.leftState;
    }
    FinishStation(std::move(report));
}

// What a 7640 apply that did not get through left on the station; empty when it wrote nothing
// or everything.
QString SettingsRun::LeftStateText() const {
    if (!IsHotAirApply() || !writesSent_ || accepted_.size() >= writes_.size() ||
        closingWrite_ < 0) {
        return QString();
    }
    // When the plan's own closing command was accepted, the closing sequence was not run, so its
    // flags are false and the accepted count alone decides.
    const bool closedByPlan = accepted_.size() > closingWrite_;
    QStringList parts;
    if (closedByPlan || closingModeOff_) {
        parts << QStringLiteral("station left out of profile mode");
    } else {
        parts << QStringLiteral("station possibly left in profile mode");
    }
    parts << (closedByPlan || closingHotAirOff_ ? QStringLiteral("hot air off")
                                                : QStringLiteral("hot air off not confirmed"));
    if (!closingFailures_.isEmpty()) {
        parts.back() +=
            QStringLiteral(" (") + closingFailures_.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    // Relies on the lock being the command right after the closing "C440": with that at index 17,
    // it takes at least 19 accepted commands.
    const bool lockWritten = accepted_.size() > closingWrite_ + 1;
    parts << (lockWritten ? QStringLiteral("TempeLock written")
                          : QStringLiteral("TempeLock not written"));
    parts << QStringLiteral("not saved to flash");
    return parts.join(QStringLiteral(", "));
}

StationSettings SettingsRun::SettingsRead() const {
    StationSettings s = SettingsFromState(model_, state_);
    s.address = addresses_[stationIndex_];
    s.time = clock_.Now();
    s.profiles = profiles_;
    return s;
}

void SettingsRun::FinishStation(StationReport report) {
    // Filed before the callback, so Reports() already includes this station. The reference passed
    // on is to an element of reports_, and a later report may move it; a callback that needs it
    // longer must copy it.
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
        // Moves the member itself, because Report takes the address from stationIndex_. With five
        // stations and a stop during the second, the third to fifth are reported as stopped.
        for (; stationIndex_ < addresses_.size(); ++stationIndex_) {
            reports_.push_back(Report(StationOutcome::Stopped));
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
    // Cleared before the callback, so that IsRunning() is false inside it and a new run can be
    // started from there.
    running_ = false;
    interruptRequested_ = false;
    if (callbacks_.finished) {
        callbacks_.finished();
    }
}
