/*
 * Shows a recording as a plot that can be zoomed and panned, with a cursor readout, a box per
 * channel and export to PNG or CSV. The dialog owns the recording and one view_, which the plot
 * widget holds by reference, so the plot, the channel boxes and the exports work on the same shown
 * range. Input changes the view first and redraws afterwards, since the plot paints from a cached
 * image. Cursor moves reach the readout through the CursorMoved signal.
 */
#include "recording_viewer.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

#include "prompts.h"
#include "recording_plot.h"

namespace {
constexpr double kZoomStep = 0.8;  // one wheel notch or key press
constexpr double kPanStep = 0.1;   // share of the shown span per arrow key
}  // namespace

RecordingPlotWidget::RecordingPlotWidget(RecordingView& view, QWidget* parent)
    : QWidget(parent), view_(view) {
    setObjectName(QStringLiteral("recordingPlot"));
    setAccessibleName(QStringLiteral("Recording"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(480, 260);
}

// Renders the view and cursor into image_ and asks for a repaint. Whatever changes view_ must call
// this, because paintEvent reuses the image while its size fits and would go on showing the old
// range.
void RecordingPlotWidget::Redraw() {
    image_ = RecordingPlot::Draw(view_, size(), devicePixelRatioF(), cursorMs_);
    update();
}

// Passing nullopt removes the cursor. The signal goes out after the new time is stored, because
// the dialog's ShowCursor reads it back through cursor().
void RecordingPlotWidget::SetCursorTime(std::optional<qint64> ms) {
    cursorMs_ = ms;
    Redraw();
    emit CursorMoved();
}

void RecordingPlotWidget::paintEvent(QPaintEvent*) {
    // Sizes are compared in device-independent units: at a pixel ratio of 2 the image has twice
    // the widget's width in pixels and still matches. A null image, before the first drawing, is
    // rendered here.
    if (image_.isNull() || image_.deviceIndependentSize().toSize() != size()) {
        image_ = RecordingPlot::Draw(view_, size(), devicePixelRatioF(), cursorMs_);
    }
    QPainter(this).drawImage(QPoint(0, 0), image_);
}

void RecordingPlotWidget::resizeEvent(QResizeEvent*) {
    Redraw();
}

void RecordingPlotWidget::wheelEvent(QWheelEvent* event) {
    // A wheel notch is 120 units and the division drops the remainder, so 240 gives 2 notches,
    // while 60 gives 0 and leaves the view alone.
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        return;
    }
    // The time under the pointer is taken before the zoom and handed over as its anchor. Two
    // notches up give a factor of 0.8 * 0.8 = 0.64, one notch down 1 / 0.8 = 1.25.
    const qint64 anchor = RecordingPlot::TimeAtX(view_, size(), event->position().x());
    view_.Zoom(std::pow(kZoomStep, notches), anchor);
    Redraw();
    emit ViewChanged();
}

void RecordingPlotWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        dragX_ = event->position().x();
    }
}

void RecordingPlotWidget::mouseMoveEvent(QMouseEvent* event) {
    const double x = event->position().x();
    if (dragX_ && (event->buttons() & Qt::LeftButton)) {
        // Converts the pixels moved since the last event to time. With a plot area 800 wide
        // showing 60000 ms, a move of 80 to the right pans by -80 / 800 * 60000 = -6000 ms,
        // towards earlier times. dragX_ then follows the pointer, so the same pixels are not
        // counted twice.
        const double width = RecordingPlot::PlotArea(size()).width();
        view_.PanByMs(qint64((*dragX_ - x) / width * double(view_.range().span())));
        dragX_ = x;
        emit ViewChanged();
    }
    // Runs after the pan so that the cursor time comes from the moved range. It also redraws,
    // which is why the drag branch does not.
    SetCursorTime(RecordingPlot::TimeAtX(view_, size(), x));
}

void RecordingPlotWidget::mouseReleaseEvent(QMouseEvent*) {
    dragX_.reset();
}

void RecordingPlotWidget::keyPressEvent(QKeyEvent* event) {
    // The anchor for keyboard zoom when there is no cursor: a range starting at 10000 ms with a
    // span of 4000 ms gives 12000.
    const qint64 middle = view_.range().startMs + view_.range().span() / 2;
    switch (event->key()) {
        case Qt::Key_Plus:
        // On many keyboards plus shares its key with the equals sign, so zooming in works without
        // Shift.
        case Qt::Key_Equal:
            view_.Zoom(kZoomStep, cursorMs_.value_or(middle));
            break;
        case Qt::Key_Minus:
            view_.Zoom(1 / kZoomStep, cursorMs_.value_or(middle));
            break;
        case Qt::Key_Left:
            view_.Pan(-kPanStep);
            break;
        case Qt::Key_Right:
            view_.Pan(kPanStep);
            break;
        case Qt::Key_Home:
            view_.Reset();
            break;
        default:
            // Keys not used here go on to the base class, so the dialog still gets Escape, for
            // example. The return skips the redraw, as the view has not changed.
            QWidget::keyPressEvent(event);
            return;
    }
    Redraw();
    emit ViewChanged();
}

CRecordingViewer::CRecordingViewer(IPrompts& prompts, QWidget* parent)
    : QDialog(parent), prompts_(prompts) {
    setObjectName(QStringLiteral("recordingViewer"));
    setWindowTitle(QStringLiteral("Recordings"));
    auto* layout = new QVBoxLayout(this);
    auto* buttons = new QHBoxLayout;
    auto* open = new QPushButton(QStringLiteral("Open..."), this);
    open->setObjectName(QStringLiteral("openRecording"));
    auto* whole = new QPushButton(QStringLiteral("Whole recording"), this);
    whole->setObjectName(QStringLiteral("wholeRecording"));
    exportPng_ = new QPushButton(QStringLiteral("Export PNG..."), this);
    exportPng_->setObjectName(QStringLiteral("exportPng"));
    exportCsv_ = new QPushButton(QStringLiteral("Export CSV..."), this);
    exportCsv_->setObjectName(QStringLiteral("exportCsv"));
    buttons->addWidget(open);
    buttons->addWidget(whole);
    buttons->addStretch();
    buttons->addWidget(exportPng_);
    buttons->addWidget(exportCsv_);
    layout->addLayout(buttons);

    // The plot keeps a reference to view_, not a copy, so changes made by the dialog show after
    // Redraw(). Stretch 1 gives it the spare height.
    plot_ = new RecordingPlotWidget(view_, this);
    layout->addWidget(plot_, 1);
    channelRow_ = new QHBoxLayout;
    channelRow_->addStretch();  // the channel boxes go before it, side by side
    layout->addLayout(channelRow_);
    cursorLabel_ = new QLabel(this);
    cursorLabel_->setObjectName(QStringLiteral("cursorReadout"));
    cursorLabel_->setAccessibleName(QStringLiteral("Cursor"));
    layout->addWidget(cursorLabel_);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("viewerStatus"));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(status_);
    SetStatus(
        QStringLiteral("Open a CSV recording or a run record's samples.csv. Wheel or + / - "
                       "zooms, drag or arrow keys pan, Home shows the whole recording."));

    connect(open, &QPushButton::clicked, this, &CRecordingViewer::OnOpen);
    connect(whole, &QPushButton::clicked, this, [this] {
        view_.Reset();
        plot_->Redraw();
    });
    connect(exportPng_, &QPushButton::clicked, this, &CRecordingViewer::OnExportPng);
    connect(exportCsv_, &QPushButton::clicked, this, &CRecordingViewer::OnExportCsv);
    connect(plot_, &RecordingPlotWidget::CursorMoved, this, &CRecordingViewer::ShowCursor);
    // There is nothing to export yet; the first successful Open() enables both buttons.
    exportPng_->setEnabled(false);
    exportCsv_->setEnabled(false);
    resize(900, 520);
}

CRecordingViewer::~CRecordingViewer() = default;

bool CRecordingViewer::Open(const QString& path) {
    QString error;
    std::optional<Recording> loaded = LoadRecording(path, &error);
    if (!loaded) {
        SetStatus(QStringLiteral("cannot show ") + path + QStringLiteral(": ") + error);
        return false;  // the recording shown before stays
    }
    // Assigning destroys the previous recording, and view_ was given a plain pointer to that one.
    // Nothing may use the view until SetRecording has passed it the new pointer.
    recording_ = std::make_unique<Recording>(std::move(*loaded));
    path_ = path;
    view_.SetRecording(recording_.get());
    RebuildChannels();
    // The old cursor time belongs to the previous recording. Clearing it also redraws the plot and
    // empties the readout through CursorMoved.
    plot_->SetCursorTime(std::nullopt);
    setWindowTitle(QStringLiteral("Recordings - ") + recording_->title);
    QString status =
        QStringLiteral("%1: %2 samples").arg(recording_->title).arg(recording_->timesMs.size());
    if (!recording_->notes.isEmpty()) {
        status += QStringLiteral(" (") + recording_->notes.join(QStringLiteral("; ")) + ')';
    }
    SetStatus(status);
    exportPng_->setEnabled(true);
    exportCsv_->setEnabled(true);
    plot_->setFocus();
    return true;
}

void CRecordingViewer::OnOpen() {
    const QString path = prompts_.OpenFile(QStringLiteral("Recordings (*.csv);;All files (*)"),
                                           QStringLiteral("csv"));
    if (!path.isEmpty()) {
        Open(path);
    }
}

bool CRecordingViewer::ExportPng(const QString& path) {
    // Drawn afresh with the widget's own size, pixel ratio and cursor, so the picture matches what
    // the window shows, cursor included.
    const QImage image =
        RecordingPlot::Draw(view_, plot_->size(), plot_->devicePixelRatioF(), plot_->cursor());
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and puts it in place only in commit(), so a failed
    // open, encode or commit leaves a file already at this path as it was.
    if (!file.open(QIODevice::WriteOnly) || !image.save(&file, "PNG") || !file.commit()) {
        SetStatus(path + QStringLiteral(" could not be written: ") + file.errorString());
        return false;
    }
    SetStatus(QStringLiteral("view written to ") + path);
    return true;
}

bool CRecordingViewer::ExportCsv(const QString& path) {
    const QByteArray csv = view_.ShownRangeCsv();
    QSaveFile file(path);
    // A short write counts as a failure: the byte count must equal the whole text before commit()
    // is reached.
    if (!file.open(QIODevice::WriteOnly) || file.write(csv) != csv.size() || !file.commit()) {
        SetStatus(path + QStringLiteral(" could not be written: ") + file.errorString());
        return false;
    }
    SetStatus(QStringLiteral("shown range written to ") + path);
    return true;
}

void CRecordingViewer::OnExportPng() {
    const QString path =
        prompts_.SaveFile(QStringLiteral("Export the view"), QStringLiteral("PNG image (*.png)"),
                          SuggestedName(QStringLiteral("png")));
    if (!path.isEmpty()) {
        ExportPng(path);
    }
}

void CRecordingViewer::OnExportCsv() {
    const QString path =
        prompts_.SaveFile(QStringLiteral("Export the shown range"),
                          QStringLiteral("CSV file (*.csv)"), SuggestedName(QStringLiteral("csv")));
    if (!path.isEmpty()) {
        ExportCsv(path);
    }
}

// Suggests a name beside the recording. A run record's file is always called samples.csv, so its
// folder names it: /runs/run7/samples.csv gives /runs/run7/run7_view.png. Other files keep their
// name up to the last dot, so /data/a.b.csv gives /data/a.b_view.csv.
QString CRecordingViewer::SuggestedName(const QString& extension) const {
    const QFileInfo info(path_);
    const QString base = info.fileName() == QLatin1String("samples.csv")
                             ? QFileInfo(info.absolutePath()).fileName()
                             : info.completeBaseName();
    return info.absolutePath() + QLatin1Char('/') + base + QStringLiteral("_view.") + extension;
}

QString CRecordingViewer::statusText() const {
    return status_->text();
}
QString CRecordingViewer::cursorText() const {
    return cursorLabel_->text();
}

void CRecordingViewer::RebuildChannels() {
    // Deleting a box also takes it out of the row's layout and its parent, so only the list of
    // pointers is left to clear.
    for (QCheckBox* box : channelBoxes_) {
        delete box;
    }
    channelBoxes_.clear();
    for (size_t c = 0; c < recording_->channels.size(); ++c) {
        auto* box = new QCheckBox(recording_->channels[c].name, this);
        box->setObjectName(QStringLiteral("show_") + recording_->channels[c].name);
        // Checked before the signal is connected, so building the boxes does not call SetShown or
        // redraw.
        box->setChecked(true);
        QPalette palette = box->palette();
        palette.setColor(QPalette::WindowText, QColor(RecordingPlot::ChannelColour(int(c))));
        box->setPalette(palette);
        connect(box, &QCheckBox::toggled, this, [this, c](bool on) {
            view_.SetShown(int(c), on);
            plot_->Redraw();
            ShowCursor();
        });
        // The stretch is the row's last item, so count() - 1 places each box just before it and
        // the boxes keep the channels' order.
        channelRow_->insertWidget(channelRow_->count() - 1, box);
        channelBoxes_.push_back(box);
    }
}

void CRecordingViewer::ShowCursor() {
    const auto at = plot_->cursor();
    // The readout is empty both without a cursor and when the view finds no sample for its time.
    // The accessible name then falls back to "Cursor", so the label is not left nameless.
    const auto index = at ? view_.SampleNear(*at) : std::nullopt;
    const QString text = index ? view_.CursorText(*index) : QString();
    cursorLabel_->setText(text);
    cursorLabel_->setAccessibleName(text.isEmpty() ? QStringLiteral("Cursor") : text);
}

void CRecordingViewer::SetStatus(const QString& text) {
    status_->setText(text);
}
