#include <gtest/gtest.h>

#include <QCoreApplication>

// Tests run with a core application so that event pumping, timers and child processes work
// as they do in the front ends; any window uses the offscreen platform.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
