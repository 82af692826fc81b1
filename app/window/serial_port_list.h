#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QComboBox;

// (text shown, device path) of each serial port, in list order.
using SerialPortEntries = QList<QPair<QString, QString>>;

// The serial ports the system has now, described as the port list shows them.
SerialPortEntries SystemSerialPorts();

// Fills the port list anew with `entries`, keeping what the user typed or selected: a selected
// port that is still there stays selected, a typed path stays typed, even when it is gone.
void RefillPortList(QComboBox& list, const SerialPortEntries& entries);
