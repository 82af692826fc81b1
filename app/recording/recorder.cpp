#include "recorder.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "clock.h"
#include "csv_format.h"
#include "curve_surface.h"
#include "error_report.h"
#include "prompts.h"

namespace {

const QString kSourceName = QStringLiteral("ZR_ToolDlg");
// The sample path's text ends with a blank; the other two do not.
const QString kFailFromSample = QStringLiteral("open .csv file fail ");
const QString kFailFromStop = QStringLiteral("open .csv file fail");

// The curve shows one scale's worth of degrees; larger readings wrap round instead of clipping.
unsigned int CurveValue(uint16_t value, int tempUnit) {
    // A reading of 512 is drawn as 12 in unit 0 and as 512 in unit 1; the CSV queues get the value
    // before wrapping.
    switch (tempUnit) {
        case 0:
            return value % 500u;
        case 1:
            return value % 1000u;
        default:
            return value;
    }
}

// Whole seconds: the file shows nothing finer.
QDateTime WholeSeconds(QDateTime time) {
    const QTime clockTime = time.time();
    time.setTime(QTime(clockTime.hour(), clockTime.minute(), clockTime.second()));
    return time;
}

// Unbuffered, so that a write the disk refuses fails here and not again when the file closes.
// Why the last write or flush of file fell short: a short write leaves no error in the file.
QString ShortWriteReason(const QFile& file, int writeErrno) {
    if (file.error() != QFileDevice::NoError) {
        return file.errorString();
    }
    return QString::fromLocal8Bit(std::strerror(writeErrno));
}

bool AppendToFile(const QString& path, QFile& file) {
    file.setFileName(path);
    return !path.isEmpty() &&
           file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

}  // namespace

Recorder::Recorder(QString recordFolder, const IClock& clock, IPrompts& prompts,
                   ErrorReport& errorLog, CurveSurface* curve,
                   std::function<void()> invalidateCurve)
    : clock_(clock),
      prompts_(prompts),
      errorLog_(errorLog),
      curve_(curve),
      invalidateCurve_(std::move(invalidateCurve)),
      recordFolder_(std::move(recordFolder)) {
    // Storage is taken once here and never grows.
    for (auto& queue : sampleQueues_) {
        queue.Init(kQueueCapacity);
    }
    timeQueue_.Init(kQueueCapacity);
}

int Recorder::RecordSample(uint16_t ch1, uint16_t ch2, uint16_t ch3) {
    if (recording_) {
        // The first queue speaks for all four, as they are filled and emptied together. Flushing
        // before the push makes room: with 100 samples waiting, the next one triggers the write.
        if (sampleQueues_[0].IsFull()) {
            FlushSamples(kFailFromSample, __LINE__);
        }
        // A queue still full (the flush failed) keeps what it has and drops this sample.
        sampleQueues_[0].Push(ch1);
        sampleQueues_[1].Push(ch2);
        sampleQueues_[2].Push(ch3);
        timeQueue_.Push(WholeSeconds(clock_.Now()));
    }
    if (curveActive_) {
        curveSample_ = {static_cast<uint16_t>(CurveValue(ch1, tempUnit_)),
                        static_cast<uint16_t>(CurveValue(ch2, tempUnit_)),
                        static_cast<uint16_t>(CurveValue(ch3, tempUnit_))};
        PostCurveSample();
    }
    return 0;
}

void Recorder::FlushSamples(const QString& failText, int reportLine) {
    QFile file;
    if (!AppendToFile(csvPath_, file)) {
        errorLog_.Write(failText, kSourceName, reportLine);
        WriteFailed(csvPath_.isEmpty() ? QStringLiteral("no file") : file.errorString());
        return;
    }
    // The rows are taken from the queues only once they are written: a full disk that takes
    // the open and refuses the rows keeps them queued, as a failed open does.
    uint32_t count = timeQueue_.Count();
    for (const auto& queue : sampleQueues_) {
        count = std::min(count, queue.Count());
    }
    count = std::min<uint32_t>(count, kMaxRowsPerFlush);
    QByteArray rows;
    for (uint32_t row = 0; row < count; ++row) {
        rows += CsvRow(timeQueue_.At(row), sampleQueues_[0].At(row), sampleQueues_[1].At(row),
                       sampleQueues_[2].At(row));
    }
    const qint64 sizeBefore = file.size();
    const qint64 written = file.write(rows);
    const int writeErrno = errno;
    if (written != rows.size()) {
        const QString reason = ShortWriteReason(file, writeErrno);
        file.resize(sizeBefore);  // no half row for the next try to follow
        WriteFailed(reason);
        return;
    }
    for (uint32_t row = 0; row < count; ++row) {
        unsigned int value = 0;
        QDateTime time;
        for (auto& queue : sampleQueues_) {
            queue.Pop(value);
        }
        timeQueue_.Pop(time);
    }
    WriteSucceeded();
}

void Recorder::WriteFailed(const QString& reason) {
    const QDateTime now = clock_.Now();
    if (problemShownAt_ && problemShownAt_->secsTo(now) < kProblemRepeatSeconds) {
        return;
    }
    problemShownAt_ = now;
    if (showProblem_) {
        showProblem_(QStringLiteral("recording: cannot write %1: %2").arg(csvPath_, reason));
    }
}

Recorder::SaveOutcome Recorder::OnSaveClicked(Qt::CheckState save, const QString& folderText) {
    if (save == Qt::Checked) {
        if (!QFileInfo::exists(folderText)) {
            prompts_.Message(folderText + QStringLiteral(" path unexists"),
                             QStringLiteral("Warning"));
            // Returns before any state changes, so a recording already running goes on and the
            // path controls still follow it.
            return {true, !recording_};
        }
        StartRecording(folderText);
    } else {
        StopRecording();
    }
    return {false, !recording_};
}

void Recorder::StartRecording(const QString& folder) {
    recordFolder_ = folder;
    recording_ = true;
    csvPath_ = CsvFileName(recordFolder_, clock_.Now());
    problemShownAt_.reset();
    // The error log hears of a file that cannot be opened at the first flush; the user at once.
    QFile file;
    if (!AppendToFile(csvPath_, file)) {
        WriteFailed(file.errorString());
        return;
    }
    const QByteArray header = CsvHeader(tempUnit_);
    if (file.write(header) != header.size()) {
        WriteFailed(ShortWriteReason(file, errno));
        return;
    }
    WriteSucceeded();
}

void Recorder::StopRecording() {
    // The flush has to come before csvPath_ is cleared, since it opens that path. Clearing the
    // queues afterwards keeps leftovers out of the next recording's file.
    if (!sampleQueues_[0].IsEmpty()) {
        FlushSamples(kFailFromStop, __LINE__);
    }
    recording_ = false;
    csvPath_.clear();
    // What could not be written is dropped with the recording.
    for (auto& queue : sampleQueues_) {
        queue.Clear();
    }
    timeQueue_.Clear();
}

QString Recorder::OnPathClicked() {
    const QString picked = prompts_.BrowseFolderIn(recordFolder_, QStringLiteral("Select Path"));
    if (!picked.isEmpty()) {
        recordFolder_ = picked;
    }
    return recordFolder_;
}

void Recorder::OnChannelClicked(int channel, const std::array<Qt::CheckState, 3>& boxes) {
    if (channel >= 1 && channel <= 3 && curve_ != nullptr) {
        // Channel n owns bit n - 1, so channel 3 gives the value 4. A partially checked box leaves
        // its bit as it was.
        const unsigned int bit = 1u << (channel - 1);
        const Qt::CheckState box = boxes[static_cast<std::size_t>(channel - 1)];
        if (box == Qt::Unchecked) {
            curve_->channelMask &= ~bit;
        } else if (box == Qt::Checked) {
            curve_->channelMask |= bit;
        }
    }
    bool anyTicked = false;
    for (const Qt::CheckState box : boxes) {
        anyTicked = anyTicked || box == Qt::Checked;
    }
    if (anyTicked) {
        curveActive_ = true;
        return;
    }
    // Runs only when the last box is cleared while the curve was active, so curveActive_ may be
    // reset only after this test. Dropping the samples lets the next ticked box start from an
    // empty curve.
    if (curveActive_ && curve_ != nullptr) {
        curve_->DrawGrid();
        Invalidate();
        curve_->ClearSamples();
    }
    curveActive_ = false;
}

// Unlike StopRecording it ends nothing: recording_, csvPath_ and samples that could not be written
// all stay.
void Recorder::FlushOnClose() {
    if (!sampleQueues_[0].IsEmpty()) {
        FlushSamples(kFailFromStop, __LINE__);
    }
}

// The posted call carries no values; OnCurveSample reads curveSample_ on delivery, so that member
// must be set before this is called.
void Recorder::PostCurveSample() {
    QMetaObject::invokeMethod(
        &postTarget_, [this] { OnCurveSample(); }, Qt::QueuedConnection);
}

void Recorder::OnCurveSample() {
    if (curve_ == nullptr) {
        return;
    }
    // All three channels are stored whatever their boxes say, so their queues advance together.
    for (std::size_t channel = 0; channel < curveSample_.size(); ++channel) {
        curve_->channelQueues[channel].PushDropOldest(curveSample_[channel]);
    }
    curve_->DrawGrid();
    curve_->DrawChannels();
    Invalidate();
}

void Recorder::OnCurveUnit() {
    if (curve_ == nullptr) {
        return;
    }
    curve_->SetScale(tempUnit_, 100);
    curve_->DrawGrid();
    Invalidate();
}

void Recorder::Invalidate() {
    if (invalidateCurve_) {
        invalidateCurve_();
    }
}
