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

// Writes the one-page PDF report on a light page: the record's id, station, serial and
// version, the software's version, the profile's points, the times, the whole note, the chart
// (fitted scale, axis titles, legend), the verdict and its figures, the SHA-256 of the samples
// file beside `path`, and an empty "checked by / date" line. False with a message when the
// samples file cannot be read or the report cannot be written.
bool WriteRunReport(const RunRecord& record, const RunVerdict& verdict, const QString& path,
                    QString* error);

// "ZR_Tool 0.1": the software that writes the report.
QString RunReportSoftware();
// The SHA-256 of the file at `path` in hex; false with a message when it cannot be read.
bool SamplesFileHash(const QString& path, QString* hash, QString* error);
