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
    };

    SettingsRun(ISettingsLink& link, const IClock& clock);
    ~SettingsRun();
    SettingsRun(const SettingsRun&) = delete;
    SettingsRun& operator=(const SettingsRun&) = delete;

    void SetCallbacks(Callbacks callbacks) { callbacks_ = std::move(callbacks); }

    // Reads the station at `address`; with a file the result is compared with it. False when a
    // run is going on, or the file is for another model (the reason in *error).
    bool StartRead(StationModel model, int address, std::optional<StationSettings> file,
                   QString* error);
    // Writes the file to first..last (last < first: first only), reading each station back.
    // Refused before anything is sent, the reason in *error, when a value fails its range check
    // or the file is for another model.
    bool StartApply(const StationSettings& file, StationModel model, int first, int last,
                    QString* error);
    // Ends the run after the station under way; the stations after it are reported Stopped.
    void RequestStop() { stopRequested_ = true; }
    // Ends the run once the command under way has its result: that station is reported
    // Interrupted (or as that result made it), the stations after it Stopped.
    void Interrupt();

    bool IsRunning() const { return running_; }
    const std::vector<StationReport>& Reports() const { return reports_; }

  private:
    enum class Task { Save, Compare, Apply };

    bool Begin(Task task, StationModel model, std::vector<int> addresses, QString* error);
    void StartStation();
    void SendStep();
    void OnResult(LinkResult result, const uint8_t* payload, int length);
    void FinishStation(StationReport report);
    void Finish();
    StationSettings SettingsRead() const;
    StationReport Report(StationOutcome outcome, const QString& detail = QString()) const;
    void Fail(const QString& why);
    void CheckEcho(const QString& command, const uint8_t* body, int length);

    ISettingsLink& link_;
    const IClock& clock_;
    Callbacks callbacks_;

    Task task_ = Task::Save;
    StationModel model_ = StationModel::Da3480;
    std::optional<StationSettings> file_;
    QStringList writes_;
    std::vector<int> addresses_;
    size_t stationIndex_ = 0;
    QStringList steps_;
    int step_ = 0;
    int writeFrom_ = 0;  // first write step
    int readFrom_ = 0;   // first step of the read-back
    QStringList accepted_;
    std::vector<CompareRow> echoRows_;
    StationState state_;
    std::vector<ProfileSetting> profiles_;
    bool running_ = false;
    bool stopRequested_ = false;
    bool interruptRequested_ = false;
    std::vector<StationReport> reports_;
};
