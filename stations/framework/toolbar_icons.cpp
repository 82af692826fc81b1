/*
 * Paints the toolbar pictures in code and supplies the name stems that go with them. ToolbarIcon
 * prepares a transparent image and a thin dark pen, then calls the drawing helpers for the page.
 * The helpers share one painter and can leave its pen or brush changed, so their call order
 * affects the result.
 */
#include "toolbar_icons.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace {

void DrawThermometer(QPainter& p) {
    p.drawRoundedRect(QRectF(6.5, 1.5, 3, 12), 1.5, 1.5);
    p.setBrush(QColor(200, 0, 0));
    p.drawEllipse(QRectF(4.5, 12.5, 7, 6));
    p.drawRect(QRectF(7.5, 7.5, 1, 6));
}

void DrawAxes(QPainter& p) {
    p.drawLine(QPointF(2.5, 2.5), QPointF(2.5, 17.5));
    p.drawLine(QPointF(2.5, 17.5), QPointF(14.5, 17.5));
}

// Replaces the pen, so the axes have to be drawn first to stay thin and dark.
void DrawProfileCurve(QPainter& p) {
    p.setPen(QPen(QColor(200, 0, 0), 1.5));
    const QPointF points[] = {{3, 16}, {6, 10}, {9, 10}, {12, 5}, {14, 5}};
    p.drawPolyline(points, 5);
}

void DrawGear(QPainter& p) {
    const QPointF centre(8, 10);
    // Eight teeth, 45 degrees apart. Each reaches from 4 to 7 units above the centre before
    // rotation and so overlaps the ring of radius 4.5; save and restore keep the rotations from
    // adding up.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(centre);
        p.rotate(45.0 * i);
        p.drawRect(QRectF(-1, -7, 2, 3));
        p.restore();
    }
    p.drawEllipse(centre, 4.5, 4.5);
    p.drawEllipse(centre, 1.5, 1.5);
}

void DrawSliders(QPainter& p) {
    const double knobs[] = {10, 5, 12};
    for (int i = 0; i < 3; ++i) {
        // The rows lie at 4.5, 10 and 15.5; the first knob, centred on 10, spans x 8.5 to 11.5.
        const double y = 4.5 + 5.5 * i;
        p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
        p.setBrush(QColor(40, 90, 200));
        p.drawRect(QRectF(knobs[i] - 1.5, y - 2, 3, 4));
    }
}

void DrawPoints(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 90, 200));
    // Both points are corners of the polyline in DrawProfileCurve and must move with it.
    for (QPointF point : {QPointF(6, 10), QPointF(12, 5)}) {
        p.drawEllipse(point, 1.5, 1.5);
    }
}

}  // namespace

QIcon ToolbarIcon(StationPage page) {
    QImage image(kToolbarIconWidth, kToolbarIconHeight, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it must be cleared before painting.
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        switch (page) {
            case StationPage::Text:
                DrawThermometer(p);
                break;
            case StationPage::Profile:
                DrawAxes(p);
                DrawProfileCurve(p);
                break;
            case StationPage::SysSet:
                DrawGear(p);
                break;
            case StationPage::TextSet:
                DrawSliders(p);
                break;
            case StationPage::ProfileSet:
                DrawAxes(p);
                DrawProfileCurve(p);
                DrawPoints(p);
                break;
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

QString ToolbarNameStem(StationPage page) {
    switch (page) {
        case StationPage::Text:
            return QStringLiteral("text");
        case StationPage::Profile:
            return QStringLiteral("profile");
        case StationPage::SysSet:
            return QStringLiteral("sys_set");
        case StationPage::TextSet:
            return QStringLiteral("text_set");
        case StationPage::ProfileSet:
            return QStringLiteral("profile_set");
    }
    return {};
}
