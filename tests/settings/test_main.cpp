#include <gtest/gtest.h>

#include <QCoreApplication>

// The console's queued steps and the worker's hand-over need an application on the main thread.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
