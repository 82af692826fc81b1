/*
 * Renders the icon at seven sizes under the folder given on the command line. It stops with exit
 * code 1 at the first size it cannot write, and returns 2 for a wrong argument count.
 */
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>

#include <cstdio>

#include "app_icon.h"

// Writes the program's icon in the hicolor sizes the desktop menus look for:
// <folder>/NxN/apps/zr_tool.png.
int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zr_icon_render FOLDER\n");
        return 2;
    }
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        // The second arg fills both %2 places: size 48 gives 48x48/apps.
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(root).arg(size);
        const QString file = dir + QStringLiteral("/zr_tool.png");
        // mkpath also succeeds when the folder exists, so a second run works.
        if (!QDir().mkpath(dir) || !DrawAppIcon(size).save(file, "PNG")) {
            std::fprintf(stderr, "zr_icon_render: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
