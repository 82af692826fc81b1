#pragma once

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

#include "recording.h"
#include "recording_view.h"

class IPrompts;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The plot of the viewer: copies the drawn image, zooms with the wheel and + / -, pans by
// dragging and with the arrow keys, Home shows the whole recording; the mouse sets the cursor.
class RecordingPlotWidget : public QWidget {
    Q_OBJECT

  public:
    RecordingPlotWidget(RecordingView& view, QWidget* parent);
    void Redraw();
    std::optional<qint64> cursor() const { return cursorMs_; }
    void SetCursorTime(std::optional<qint64> ms);

  signals:
    void ViewChanged();
    void CursorMoved();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    RecordingView& view_;
    QImage image_;
    std::optional<qint64> cursorMs_;
    std::optional<double> dragX_;
};

// "Recordings...": a CSV recording or a run record in a window of its own, on a real time
// axis, with channels on and off, a cursor read-out, and exports of the view (PNG) and of the
// shown range (CSV). Independent of the console's live curve.
class CRecordingViewer : public QDialog {
    Q_OBJECT

  public:
    CRecordingViewer(IPrompts& prompts, QWidget* parent);
    ~CRecordingViewer() override;

    // Opens `path`; false with the reason shown in the window.
    bool Open(const QString& path);
    void OnOpen();
    // Writes the view as PNG / the shown range as CSV; false with the reason shown.
    bool ExportPng(const QString& path);
    bool ExportCsv(const QString& path);
    void OnExportPng();
    void OnExportCsv();

    const RecordingView& view() const { return view_; }
    RecordingView& view() { return view_; }
    RecordingPlotWidget* plot() const { return plot_; }
    QString statusText() const;
    QString cursorText() const;

  private:
    void RebuildChannels();
    void ShowCursor();
    void SetStatus(const QString& text);
    QString SuggestedName(const QString& extension) const;

    IPrompts& prompts_;
    std::unique_ptr<Recording> recording_;
    RecordingView view_;
    QString path_;
    RecordingPlotWidget* plot_ = nullptr;
    QHBoxLayout* channelRow_ = nullptr;
    std::vector<QCheckBox*> channelBoxes_;
    QLabel* cursorLabel_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* exportPng_ = nullptr;
    QPushButton* exportCsv_ = nullptr;
};
