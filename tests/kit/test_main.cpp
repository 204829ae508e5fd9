#include <gtest/gtest.h>

#include <QCoreApplication>

// Tests run with a core application so that event pumping, timers and child processes work
// as they do in the front ends; any window uses the offscreen platform.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The programs a test starts speak the source language whatever the developer's locale, in
    // UTF-8 for the file names the archive peers write; a test of the translations sets the
    // locale of its children itself.
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
        qunsetenv(name);
    }
    qputenv("LANG", "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
