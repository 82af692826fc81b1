#pragma once

#include "station_page.h"

class QAbstractButton;
class QKeyEvent;
class QTimer;
class QWidget;

// The "text" page of every model: while the container lets it, a one-second timer asks the
// station for its status. Enter and Escape stay on the page, so they never close the console.
class COperationPage : public CPollingPage {
    Q_OBJECT

  public:
    static constexpr int kPollPeriodMs = 1000;

    explicit COperationPage(CStationContainer& container);

    // The status poll; the timer calls it every second.
    void OnTimer();
    const QTimer& StatusTimer() const { return *timer_; }

  protected:
    // The Enter key; nothing unless a page gives it a meaning.
    virtual void OnOK() {}

    void keyPressEvent(QKeyEvent* event) override;

  private:
    QTimer* timer_ = nullptr;
};

// A button whose caption the station's values replace: its accessible name follows.
void ShowCaption(QAbstractButton& button, const QString& caption);
