/*
 * Fills an empty page with a single label in a new layout, so the page must not have a layout
 * already.
 */
#include "placeholder_label.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

void AddPlaceholderLabel(QWidget& page) {
    auto* layout = new QVBoxLayout(&page);
    auto* label = new QLabel(QStringLiteral("(page not built yet)"), &page);
    label->setObjectName(QStringLiteral("placeholder"));
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
}
