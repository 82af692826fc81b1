#pragma once

#include <optional>

#include "station_page.h"

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QTimer;

// The profile runner page of model 7640: chooses one of the 25 stored profiles, runs and stops
// it, and shows its progress while a one-second timer asks the station for the run status.
// The container draws the profile and the run's trace on the curve from the replies.
class CRi7640_GraphicDlg : public CPollingPage {
    Q_OBJECT

  public:
    static constexpr int kPollPeriodMs = 1000;

    explicit CRi7640_GraphicDlg(CStationContainer& container);

    // The display after every positive reply while the page is shown.
    void UpdateFromStation() override;

    // Timer 1: the run status query.
    void OnTimer();
    const QTimer& PollTimer() const { return *timer_; }

    void OnSelectionChange();
    void OnRun();
    void OnStop();

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void BuildLayout();
    std::optional<int> Selected() const;

    QComboBox* number_ = nullptr;
    QPushButton* run_ = nullptr;
    QPushButton* stop_ = nullptr;
    QLabel* numberLabel_ = nullptr;
    QLabel* numberText_ = nullptr;
    QLabel* totalLabel_ = nullptr;
    QLabel* total_ = nullptr;
    QLabel* tempeLabel_ = nullptr;
    QLabel* tempe_ = nullptr;
    QLabel* airLabel_ = nullptr;
    QLabel* air_ = nullptr;
    QTimer* timer_ = nullptr;
};
