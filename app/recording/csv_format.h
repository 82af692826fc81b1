#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Texts of the temperature CSV file. Lines end with CR LF on every platform.

// folder + "/" + the start time as yyyy-MM-dd_HH-mm-ss + ".csv"; the separator is added even
// when the folder already ends with one.
QString CsvFileName(const QString& folder, const QDateTime& started);

// The first line for unit 0 (Celsius) or 1 (Fahrenheit); empty for any other unit.
QByteArray CsvHeader(int tempUnit);

// One sample: its time as HH-mm-ss, then the three values with at least three digits.
QByteArray CsvRow(const QDateTime& time, unsigned int ch1, unsigned int ch2, unsigned int ch3);
