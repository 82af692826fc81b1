#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "queue_data.h"

class CurveSurface;
class ErrorReport;
class IClock;
class IPrompts;

// Takes the status temperatures of every station and feeds the CSV recording and the live
// curve. The console window binds its "Save", "Path..", "Ch1".."Ch3" boxes and the folder edit
// to the handlers below and shows or enables its controls from their results. Runs on the
// window thread only.
class Recorder {
  public:
    // Each queue holds at most 100 waiting samples; a flush writes at most 111 rows.
    static constexpr uint32_t kQueueCapacity = 101;
    static constexpr int kMaxRowsPerFlush = 111;

    struct SaveOutcome {
        // The folder was missing: the window clears "Save" again.
        bool untickSave = false;
        // "Path.." and the folder edit are enabled exactly while not recording.
        bool pathControlsEnabled = true;
    };

    // curve may be null: samples are then taken but nothing is drawn. invalidateCurve repaints
    // the curve control after each drawing.
    Recorder(QString recordFolder, const IClock& clock, IPrompts& prompts, ErrorReport& errorLog,
             CurveSurface* curve, std::function<void()> invalidateCurve);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Where a write that failed is told to the user: "recording: cannot write <path>: <reason>",
    // at the first failure and again every kProblemRepeatSeconds while writes keep failing.
    static constexpr int kProblemRepeatSeconds = 10;
    void SetProblemLine(std::function<void(const QString&)> show) {
        showProblem_ = std::move(show);
    }

    // One status sample; always 0. Queues it for the file while recording and hands it to the
    // curve (through a queued OnCurveSample) while a channel box is ticked.
    int RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3);
    // Appends the waiting samples to csvPath; when the file cannot be opened, failText goes to
    // the error log with reportLine and the samples stay queued.
    void FlushSamples(const QString& failText, int reportLine);

    // "Save" clicked with its new state and the folder edit's text.
    SaveOutcome OnSaveClicked(Qt::CheckState save, const QString& folderText);
    // "Path.." clicked: returns the text for the folder edit.
    QString OnPathClicked();
    // "Ch1".."Ch3" clicked: channel 1..3 and the states of all three boxes.
    void OnChannelClicked(int channel, const std::array<Qt::CheckState, 3>& boxes);
    // The console is closing: writes what is still waiting.
    void FlushOnClose();

    // A curve sample is ready (1032).
    void OnCurveSample();
    // The station's unit changed (1033): rescales and wipes the curve.
    void OnCurveUnit();

    bool recording() const { return recording_; }
    const QString& recordFolder() const { return recordFolder_; }
    const QString& csvPath() const { return csvPath_; }
    int tempUnit() const { return tempUnit_; }
    // Written by the status decoding when the station's unit changes.
    void setTempUnit(int unit) { tempUnit_ = unit; }
    bool curveActive() const { return curveActive_; }
    const std::array<uint16_t, 3>& curveSample() const { return curveSample_; }
    const QueueData<unsigned int>& sampleQueue(int channelIndex) const {
        return sampleQueues_.at(static_cast<std::size_t>(channelIndex));
    }
    const QueueData<QDateTime>& timeQueue() const { return timeQueue_; }

  private:
    void StartRecording(const QString& folder);
    void StopRecording();
    void PostCurveSample();
    void Invalidate();
    // Every write (header or rows) ends in one of these.
    void WriteFailed(const QString& reason);
    void WriteSucceeded() { problemShownAt_.reset(); }

    const IClock& clock_;
    IPrompts& prompts_;
    ErrorReport& errorLog_;
    CurveSurface* curve_;
    std::function<void()> invalidateCurve_;
    std::function<void(const QString&)> showProblem_;
    // When the current spell of failed writes was last told; empty while writes succeed.
    std::optional<QDateTime> problemShownAt_;

    // The four queues move together: one element each per sample.
    std::array<QueueData<unsigned int>, 3> sampleQueues_;
    QueueData<QDateTime> timeQueue_;
    bool recording_ = false;
    QString recordFolder_;
    QString csvPath_;
    int tempUnit_ = 1;  // Fahrenheit until the first status reply says otherwise
    bool curveActive_ = false;
    std::array<uint16_t, 3> curveSample_{};

    // Queued curve samples are delivered through this object, so none arrives after the
    // recorder is gone.
    QObject postTarget_;
};
