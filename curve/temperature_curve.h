#pragma once

#include <QWidget>

#include "curve_surface.h"

// The live curve control: a fixed-size child whose paint only copies the memory surface.
// Callers draw through surface() and then call Invalidate().
class CTemperatureCurve : public QWidget {
    Q_OBJECT

  public:
    // Room for the 400 x 400 px grid at (50, 30), the time labels below it, " Sec" at
    // width - 50 clear of the last time label, and the legend line at height - 18.
    static constexpr int kWidth = 520;
    static constexpr int kHeight = 480;

    explicit CTemperatureCurve(QWidget* parent = nullptr);

    // Creates the memory surface at the control's client size and draws the empty grid.
    void InitCurve();
    void Invalidate();

    CurveSurface& surface() { return surface_; }
    const CurveSurface& surface() const { return surface_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    CurveSurface surface_;
};
