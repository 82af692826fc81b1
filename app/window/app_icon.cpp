/*
 * Paints one square picture in fractions of its edge length, so the same code serves any size, and
 * collects seven renderings of it in a QIcon. The painting order is the stacking order: the tile
 * lies at the bottom, the trace over it and the tip on top.
 */
#include "app_icon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

QImage DrawAppIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; without this the corners outside the rounded tile would
    // show garbage.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // Tile.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x8B, 0x1A, 0x1A));
    p.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.18, s * 0.18);

    // Temperature trace: a ramp, a plateau and a fall, as a profile draws it.
    QPainterPath trace;
    trace.moveTo(s * 0.14, s * 0.80);
    trace.lineTo(s * 0.36, s * 0.48);
    trace.lineTo(s * 0.62, s * 0.48);
    trace.lineTo(s * 0.86, s * 0.74);
    p.setBrush(Qt::NoBrush);
    // The floor of 1.0 matters below about 15 pixels: at 16 the width is 1.12, at 10 it would be
    // 0.7.
    p.setPen(QPen(QColor(0x7C, 0xFC, 0x7C), std::max(1.0, s * 0.07), Qt::SolidLine, Qt::RoundCap,
                  Qt::RoundJoin));
    p.drawPath(trace);

    // Soldering tip from the upper right.
    QPainterPath tip;
    tip.moveTo(s * 0.88, s * 0.12);
    tip.lineTo(s * 0.70, s * 0.12);
    tip.lineTo(s * 0.40, s * 0.36);
    tip.lineTo(s * 0.46, s * 0.42);
    tip.lineTo(s * 0.88, s * 0.30);
    tip.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0xF0, 0xF0));
    p.drawPath(tip);
    p.setBrush(QColor(0xFF, 0xB0, 0x30));
    p.drawEllipse(QPointF(s * 0.40, s * 0.40), s * 0.06, s * 0.06);
    return image;
}

QIcon AppIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(QPixmap::fromImage(DrawAppIcon(size)));
    }
    return icon;
}
