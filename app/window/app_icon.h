#pragma once

#include <QIcon>
#include <QImage>

// The program's icon, drawn rather than loaded so that it needs no image plug-in or resource:
// a soldering tip over a temperature trace on a dark red tile.
QImage DrawAppIcon(int size);
QIcon AppIcon();
