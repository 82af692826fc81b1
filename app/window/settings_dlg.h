#pragma once

#include <QDialog>

#include <functional>
#include <memory>

#include "settings_run.h"

class ConsoleCore;
class ConsoleSettingsLink;
class IClock;
class IPrompts;
class QLabel;
class QPushButton;
class QTableWidget;

// The window of a settings run: progress, Stop between stations, and the result as a table
// (the values read, the file against the station, or one line per station written). While a run
// goes on it borrows the console's link, so the pages' polls hold back.
class CSettingsDlg : public QDialog {
    Q_OBJECT

  public:
    CSettingsDlg(ConsoleCore& core, IPrompts& prompts, const IClock& clock,
                 QWidget* parent = nullptr);
    ~CSettingsDlg() override;

    // Each shows why through the prompts and returns false when the run cannot start.
    bool StartSave(StationModel model, int address, const QString& path);
    bool StartCompare(StationModel model, int address, const StationSettings& file);
    // `appliedPath` names the file applied: each station's settings are kept beside it before
    // the first write (none kept when it is empty).
    bool StartApply(StationModel model, const StationSettings& file, int first, int last,
                    const QString& appliedPath);
    // Called with the settings read back from the station at AddrStart after an apply that got
    // through its writes, so that the console's record can be brought up to date.
    void SetReadBackSink(std::function<void(const StationSettings&)> sink) {
        readBackSink_ = std::move(sink);
    }

    // Also while it waits for the exchange under way to end before it takes the link.
    bool IsRunning() const { return run_ != nullptr || waiting_; }
    // "settings save", "settings compare" or "settings apply": the run now or the last one.
    QString TaskName() const;
    // Ends the run once the command under way has its result (a 7640 that may be in profile
    // mode gets "C33", "C440" first); IsRunning() turns false when it is over. A run still
    // waiting for the link is called off before it sends anything.
    void Interrupt();
    // The stations' reports of the last run that ended, as the run made them.
    const std::vector<StationReport>& lastReports() const { return lastReports_; }
    QTableWidget* table() const { return table_; }
    QLabel* status() const { return status_; }
    QPushButton* stopButton() const { return stop_; }

  signals:
    void runFinished();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    enum class Task { Save, Compare, Apply };

    using Starter = std::function<bool(SettingsRun&, QString*)>;
    bool Begin(Task task, Starter start);
    void StartWhenIdle(int tries, int triesLeft);
    void OnStationDone(const StationReport& report);
    void OnFinished();
    void ShowRows(const std::vector<CompareRow>& rows);
    void ShowValues(const StationSettings& settings);
    void AddStationLine(const StationReport& report);
    void Refuse(const QString& text);

    ConsoleCore& core_;
    IPrompts& prompts_;
    const IClock& clock_;
    Task task_ = Task::Save;
    QString savePath_;
    QString appliedPath_;
    std::function<void(const StationSettings&)> readBackSink_;
    std::optional<StationSettings> file_;
    std::unique_ptr<ConsoleSettingsLink> link_;
    std::unique_ptr<SettingsRun> run_;
    Starter starter_;
    bool waiting_ = false;
    int startTries_ = 0;  // counts the waits for the link: a called-off one does not go on
    std::vector<StationReport> lastReports_;

    QLabel* status_ = nullptr;
    QLabel* progress_ = nullptr;
    QTableWidget* table_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* close_ = nullptr;
};
