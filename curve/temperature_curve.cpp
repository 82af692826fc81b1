#include "temperature_curve.h"

#include <QPainter>

CTemperatureCurve::CTemperatureCurve(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("curve"));
    setAccessibleName(QStringLiteral("Tempe curve"));
    setFixedSize(kWidth, kHeight);
    // The copy covers every pixel: no background erase, so no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    surface_.setInvalidateHandler([this] { update(); });
}

void CTemperatureCurve::InitCurve() {
    // At the screen's pixel ratio, so that a scaled desktop gets sharp text, not doubled pixels.
    surface_.InitCurve(width(), height(), devicePixelRatioF());
}

void CTemperatureCurve::Invalidate() {
    // Only schedules the paint, which comes later from the event loop.
    update();
}

void CTemperatureCurve::paintEvent(QPaintEvent* /*event*/) {
    if (!surface_.hasSurface()) {
        return;
    }
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), surface_.image());
}
