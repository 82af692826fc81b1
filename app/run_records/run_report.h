#pragma once

#include <QImage>
#include <QString>

#include "run_record.h"
#include "run_verdict.h"

// The run's curve as the temperature curve draws it: the grid in the station's unit over the
// run's time, the tolerance band, the planned profile in red and the actual trace in green.
// Needs a Gui application for the labels.
QImage RunCurveImage(const RunRecord& record);

// Colour of the tolerance band's edges.
inline constexpr QRgb kToleranceColour = qRgb(120, 120, 120);

// Writes the one-page PDF report: header (station, profile, times, note), the curve, the verdict
// in words and its figures. False with a message when the file cannot be written.
bool WriteRunReport(const RunRecord& record, const RunVerdict& verdict, const QString& path,
                    QString* error);
