#pragma once

#include <QDialog>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <vector>

#include "run_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;
class RunWatcher;

// "Runs...": the profile run records of this computer, newest first, filtered by station serial
// and verdict; the chosen one's curve and figures; its PDF or folder opened with the desktop's
// handler. Also sets the tolerance, threshold and note of the next runs (remembered).
// A run still going on shows as running, without a verdict. The window keeps its size (also
// from one opening to the next) whatever it shows.
class CRunsDlg : public QDialog {
    Q_OBJECT

  public:
    using Opener = std::function<bool(const QUrl&)>;

    // watcher may be null (no next run to set up); opener null: the desktop's handler.
    CRunsDlg(QString recordFolder, RunWatcher* watcher, Opener opener = {},
             QWidget* parent = nullptr);

    // Reads the records again and shows those the filters let through; the chosen run stays
    // chosen. Called by the console when a run of its own starts or ends.
    void Refresh();
    // The records shown, in list order.
    const std::vector<StoredRun>& shown() const { return shown_; }
    // Whether the shown record at `index` is a run still going on.
    bool Running(size_t index) const;
    // While a run of another program shows as running, the window reads the records again
    // this often (default 5 s) to see it end.
    void SetRunningRefreshInterval(int milliseconds) { runningRefresh_.setInterval(milliseconds); }

    void OnOpenReport();
    void OnOpenFolder();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void BuildLayout();
    void ApplyFilters();
    void ShowSelected();
    void OnJudgingChanged();
    const StoredRun* Selected() const;
    void Open(const QString& path);

    QString recordFolder_;
    RunWatcher* watcher_;
    Opener opener_;
    std::vector<StoredRun> all_;
    std::vector<StoredRun> shown_;
    std::vector<bool> running_;  // per shown record
    QTimer runningRefresh_;
    QSize openedSize_;

    QComboBox* serial_ = nullptr;
    QComboBox* verdict_ = nullptr;
    QPushButton* refresh_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QLabel* curve_ = nullptr;
    QLabel* figures_ = nullptr;
    QPushButton* openReport_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QSpinBox* tolerance_ = nullptr;
    QSpinBox* threshold_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLabel* status_ = nullptr;
};

// The limits of the next runs as the user last set them; the defaults when none were set.
RunJudging LoadRunJudging();
void SaveRunJudging(const RunJudging& judging);
