#include <gtest/gtest.h>

#include <QGuiApplication>

// Queued curve samples need an event loop; the curve's text needs a Gui application, which the
// offscreen platform gives without a display.
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
