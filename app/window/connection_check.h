#pragma once

#include <QPushButton>

class QHBoxLayout;

// "Check connection": a button at the end of the connection row, hidden until an Open fails.
// It shows the connection doctor's report for this machine in a window of its own.
class ConnectionCheckButton : public QPushButton {
    Q_OBJECT
  public:
    // Adds itself to the row; the row's widget owns it.
    explicit ConnectionCheckButton(QHBoxLayout* row, QWidget* parent);

    // An Open failed: offer the check.
    void Offer();
    // Runs the checks and shows the report (the button's click).
    void ShowReport();

  private:
    QWidget* reportWindow_ = nullptr;  // owned by the button, kept for the next click
};
