#include <gtest/gtest.h>

#include <QCoreApplication>

// Sanitizer settings live in the test programs themselves, so that every way of starting a
// test (ctest, by hand, under a debugger) runs with the same ones.
extern "C" {
// Third-party libraries that keep allocations for the life of the process.
__attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\n"
           "leak:libdbus\n"
           "leak:libodbc\n"
           "leak:libQt6Gui\n"
           "leak:libdcmdata\n"
           "leak:libdcmnet\n"
           "leak:libofstd\n"
           "leak:liboflog\n"
           "leak:libcrypto\n";
}
__attribute__((used, visibility("default"))) const char* __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}
}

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
