#include "body_area.h"

#include <QEvent>
#include <QScrollBar>

#include <algorithm>

BodyArea::BodyArea(QWidget* body, QWidget* parent) : QScrollArea(parent), body_(body) {
    setObjectName(QStringLiteral("bodyArea"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(body_);
    // Pages of another height change what the body needs.
    body_->installEventFilter(this);
    FollowBody();
}

void BodyArea::SetShared(bool shared) {
    shared_ = shared;
    FollowBody();
}

int BodyArea::BodyHeight() const {
    return body_->minimumSizeHint().height();
}

bool BodyArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == body_ && event->type() == QEvent::LayoutRequest) {
        FollowBody();
    }
    return QScrollArea::eventFilter(watched, event);
}

void BodyArea::FollowBody() {
    const QSize needed = body_->minimumSizeHint();
    // Room for the scroll bar when shared, so that scrolling never hides a column.
    const int bar = shared_ ? verticalScrollBar()->sizeHint().width() : 0;
    setMinimumWidth(needed.width() + bar);
    setMinimumHeight(shared_ ? std::min(needed.height(), kSharedMinimumHeight) : needed.height());
    updateGeometry();
}
