#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "settings_compare.h"
#include "settings_link.h"
#include "station_settings.h"
#include "station_state.h"

class IClock;

enum class StationOutcome {
    Read,         // save: the settings were read
    Matching,     // compare: the station holds the file's settings
    Written,      // apply: every command accepted and echoed as sent, and read back matching
    Different,    // compare or apply: some values differ (see rows)
    NoAnswer,     // the first request got no reply: nothing was sent to it after that
    Failed,       // an exchange failed or was refused half-way; the station was left there
    Interrupted,  // apply: stopped after the command under way (see accepted)
    Stopped,      // the run was stopped before this station
    DryRun,       // apply --dry-run: read and checked; the commands listed, nothing written
};

QString OutcomeText(StationOutcome outcome);

struct StationReport {
    int address = 0;
    StationOutcome outcome = StationOutcome::Stopped;
    QString detail;            // why it failed, or the differing values
    StationSettings settings;  // as read from the station
    std::vector<CompareRow> rows;
    int commandCount = 0;  // apply: the write commands meant for the station
    QStringList accepted;  // apply: those it accepted, in the order sent
    QStringList planned;   // dry run: the write commands an apply would send
    QString backupPath;    // apply: where its settings were kept before the first write
    // A 7640 apply that did not get through: what the station was left in ("out of profile
    // mode, ..."), also at the end of `detail`.
    QString leftState;
};

// The report's result as listed: "written and verified", "failed after 3 of 20 commands", ...
QString ResultText(const StationReport& report);
// "2 written, 1 with differences, 1 failed, 1 skipped" and, when there are any,
// ", 1 interrupted" and ", 2 not reached".
QString ApplySummaryText(const std::vector<StationReport>& reports);

struct SettingsProgress {
    int stationIndex = 0;  // 0-based
    int stationCount = 0;
    int address = 0;
    int step = 0;  // requests done at this station
    int steps = 0;
    // "station 2 of 3 (address 005): 12 of 40"
    QString Text() const;
};

// Reads, compares and writes station settings over a link, one station after the other, without
// any window: the console and zr_cli both drive it. Every exchange waits for the one before.
class SettingsRun {
  public:
    static constexpr int kReplyTimeoutSeconds = 1;

    struct Callbacks {
        std::function<void(const SettingsProgress&)> progress;
        std::function<void(const StationReport&)> stationDone;
        std::function<void()> finished;  // the run must not be destroyed from inside
        // Apply: keeps the station's settings as read before the first write. True with the
        // file's path in *text, or false with the reason (the station then gets nothing).
        // Unset: no backup is kept.
        std::function<bool(const StationSettings& current, QString* text)> backup;
    };

    enum class ApplyMode { Write, DryRun };

    SettingsRun(ISettingsLink& link, const IClock& clock);
    ~SettingsRun();
    SettingsRun(const SettingsRun&) = delete;
    SettingsRun& operator=(const SettingsRun&) = delete;

    void SetCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Reads the station at `address`; with a file the result is compared with it. False when a
    // run is going on, or the file is for another model (the reason in *error).
    bool StartRead(StationModel model, int address, std::optional<StationSettings> file,
                   QString* error);
    // Writes the file to first..last (last < first: first only). Each station is read first
    // (its version text must name the model; its settings go to the backup callback), then
    // written and read back. Refused before anything is sent, the reason in *error, when a value
    // fails its range check or the file is for another model. A dry run stops after the reads
    // and lists the writes: it sends no write and keeps no backup.
    bool StartApply(const StationSettings& file, StationModel model, int first, int last,
                    QString* error, ApplyMode mode = ApplyMode::Write);
    // Ends the run after the station under way; the stations after it are reported Stopped.
    void RequestStop() { stopRequested_ = true; }
    // Ends the run once the command under way has its result: that station is reported
    // Interrupted (or as that result made it), the stations after it Stopped. A 7640 that may
    // be in profile mode still gets the closing "C33", "C440" first.
    void Interrupt();

    bool IsRunning() const { return running_; }
    const std::vector<StationReport>& Reports() const { return reports_; }

  private:
    enum class Task { Save, Compare, Apply };
    // Reads before the writes (apply) or the only ones (save, compare), the writes, the reads
    // after them, and the 7640's closing "C33", "C440" after a failure.
    enum class Phase { Reading, Writing, ReadingBack, Closing };

    bool Begin(Task task, StationModel model, std::vector<int> addresses, QString* error);
    void StartStation();
    void SendStep();
    void OnResult(LinkResult result, const uint8_t* payload, int length);
    void OnClosingResult(LinkResult result, const uint8_t* payload, int length);
    void OnClosingFailure(const QString& why);
    void NextClosingStep();
    void FinishWithState(StationReport report);
    bool TakeRead(const QString& command, const uint8_t* body, int length);
    static bool IsRetryable(LinkResult result);
    bool ReadsDone();
    void FinishStation(StationReport report);
    void EndStation(StationReport report);
    void Finish();
    StationSettings SettingsRead() const;
    StationReport Report(StationOutcome outcome, const QString& detail = QString()) const;
    void Fail(const QString& why);
    void CheckEcho(const QString& command, const uint8_t* body, int length);
    Phase PhaseOf(int step) const;
    QString LeftStateText() const;

    bool IsHotAirApply() const { return task_ == Task::Apply && model_ == StationModel::Ri7640; }

    ISettingsLink& link_;
    const IClock& clock_;
    Callbacks callbacks_;

    Task task_ = Task::Save;
    StationModel model_ = StationModel::Da3480;
    std::optional<StationSettings> file_;
    QStringList writes_;
    ApplyMode mode_ = ApplyMode::Write;
    int closingWrite_ = -1;  // index in writes_ of the 7640's last "C440"; -1 none
    std::vector<int> addresses_;
    size_t stationIndex_ = 0;
    QStringList steps_;
    int step_ = 0;
    int writeFrom_ = 0;     // first write step
    int readFrom_ = 0;      // first step of the read-back
    bool retried_ = false;  // the read under way was sent a second time
    QStringList accepted_;
    QString backupPath_;
    // The 7640's closing sequence after a failure: the report waiting for it, and its results.
    std::optional<StationReport> closingFor_;
    QStringList closing_;
    int closingStep_ = 0;
    QStringList closingFailures_;
    bool closingHotAirOff_ = false;
    bool closingModeOff_ = false;
    bool writesSent_ = false;  // a write of this station went out
    std::vector<CompareRow> echoRows_;
    StationState state_;
    std::vector<ProfileSetting> profiles_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool interruptRequested_ = false;
    std::vector<StationReport> reports_;
};
