#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "run_record.h"
#include "run_verdict.h"

// The files of a run folder: names and contents.

inline constexpr const char* kRunSamplesFile = "samples.csv";
inline constexpr const char* kRunSummaryFile = "summary.json";
inline constexpr const char* kRunReportFile = "report.pdf";
inline constexpr const char* kRunsFolder = "runs";

// Run folders live under recordFolder/runs, named by the start time and the profile:
// 2026-03-05_08-07-09_profile05.
QString RunFolderName(const QDateTime& started, int profileNumber);

// First line of the samples file. Lines end with CR LF.
QByteArray RunSamplesHeader();
// One sample with its planned temperature and the deviation of actual from planned.
QByteArray RunSampleRow(const RunSample& sample, double planned);

// The summary as it stands, with the verdict of what is recorded so far.
QJsonObject RunSummaryJson(const RunRecord& record, const RunVerdict& verdict);

// Reads a summary and its samples back; false with a message naming the key or line at fault.
bool ReadRunSummary(const QByteArray& json, RunRecord* record, QString* error);
bool ReadRunSamples(const QByteArray& csv, std::vector<RunSample>* samples, QString* error);
