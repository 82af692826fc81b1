#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "run_record.h"
#include "run_writer.h"

class IClock;
struct StationState;

// What the watcher needs of the console it runs in.
struct RunRecordHost {
    std::function<RunStation()> station;  // identity of the station being run
    std::function<QString()> folder;      // the recording folder
    const IClock* clock = nullptr;
    // A record's write failed (at once, also mid-run): the text says which file.
    std::function<void(const QString&)> reportFailure;
    // A run ended and its record and report are final.
    std::function<void(const RunWriter&)> finished;
    // A record began without the station's version and serial read on this connection: the
    // host reads them ("CS1", "CS2", read-only); their replies fill the record in.
    std::function<void()> readIdentity;
    // A "C33" reply mid-run that the watcher's Stop did not send ends the run as this: the
    // console's page switches send it first (StoppedByPageSwitch). Unset: such a reply is one
    // more reply whose flags tell how the run ended.
    std::optional<RunEnd> hotAirOffEnds;
    // False: the record stays in memory (no folder, no report), for a host that hands it on.
    bool keepFiles = true;
};

// Follows a profile run that the runner started, from the station state the replies leave,
// and keeps its record: the points of the profile read at the start, every trace sample the
// runner accepted, and how the run ended. Sends nothing and changes nothing in the state.
class RunWatcher {
  public:
    explicit RunWatcher(RunRecordHost host);
    ~RunWatcher();

    // Limits and note for the next runs.
    void SetJudging(const RunJudging& judging) { judging_ = judging; }
    const RunJudging& judging() const { return judging_; }
    void SetNote(const QString& note) { note_ = note; }
    const QString& note() const { return note_; }
    const RunRecordHost& host() const { return host_; }

    // "Run" was pressed with `number` selected (after the runner handled it).
    void OnRunPressed(const StationState& state, std::optional<int> number);
    // A run of profile `number` that someone else started was seen going at `at`: its profile
    // reply begins the record, as after "Run".
    void OnRunSeen(int number, const QDateTime& at);
    // "Stop" was pressed (after the runner handled it).
    void OnStopPressed(const StationState& state);
    // A reply was decoded into `state`; reply is the whole reply as the container copied it.
    void OnReply(const StationState& state, std::span<const uint8_t> reply);
    // The station refused a command or the exchange failed: a run being started is not.
    void OnReplyError();
    // The connection closed or was lost.
    void OnConnectionLost();
    // The program ends the run itself (`end`, with the cause in words: "no progress"), before
    // it sends the Stop sequence.
    void OnStoppedBy(RunEnd end, const QString& cause);

    // True until the station's version and serial replies have both come in on this connection
    // (from the "sys set" page or from a read for the record).
    bool IdentityWanted() const { return !versionSeen_ || !serialSeen_; }

    bool recording() const { return writer_ != nullptr; }
    bool arming() const { return armedNumber_.has_value(); }
    // The run being recorded; null when none.
    const RunWriter* current() const { return writer_.get(); }

  private:
    void Begin(const StationState& state);
    void TakeSample(const StationState& state);
    void End(RunEnd end, const QString& cause = {});
    void Report(bool written);

    RunRecordHost host_;
    RunJudging judging_;
    QString note_;
    std::optional<int> armedNumber_;
    QDateTime armedAt_;
    std::unique_ptr<RunWriter> writer_;
    int seenCount_ = 0;  // trace samples already taken from the record
    bool hotAirSeenOn_ = false;
    bool reported_ = false;     // one failure message per run
    bool versionSeen_ = false;  // replies "S1" and "S2" on this connection
    bool serialSeen_ = false;
};
