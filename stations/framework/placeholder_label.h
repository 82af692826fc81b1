#pragma once

class QWidget;

// Puts a centred "(page not built yet)" label on a page that has no controls yet.
void AddPlaceholderLabel(QWidget& page);
