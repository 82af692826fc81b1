#pragma once

#include <QPushButton>
#include <QStringList>

#include <cstdint>
#include <functional>

#include "doctor_facts.h"

class QHBoxLayout;

// "Check connection": a button at the end of the connection row, hidden until an Open fails or
// a link failure closes the connection, and hidden again by a successful Open. Its place is kept
// while it is hidden, so the row never moves. It shows the connection doctor's report for this
// machine in a window of its own, judged for the interface selected in the console.
class ConnectionCheckButton : public QPushButton {
    Q_OBJECT
  public:
    using TargetSource = std::function<DoctorTarget()>;

    // Adds itself to the row; the row's widget owns it. target tells the interface selected;
    // udpPort is the console's local UDP port.
    // lockFolders hold serial lock files (empty: the system's).
    ConnectionCheckButton(QHBoxLayout* row, QWidget* parent, TargetSource target, uint16_t udpPort,
                          QStringList lockFolders);

    // An Open failed, or a failure closed the connection: offer the check.
    void Offer();
    // The connection is open: nothing to check.
    void Withdraw();
    // Runs the checks and shows the report (the button's click, and the report's "Refresh").
    void ShowReport();
    // The report for this machine and the interface selected.
    QString ReportText() const;

  private:
    QWidget* reportWindow_ = nullptr;  // owned by the button, kept for the next click
    TargetSource target_;
    uint16_t udpPort_;
    QStringList lockFolders_;
};
