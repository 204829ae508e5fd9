#include <gtest/gtest.h>

#include <QCoreApplication>

// Tests run with a core application so that event pumping, timers and child processes work
// as they do in the front ends.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
