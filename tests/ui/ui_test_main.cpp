// The window tests need a widget application; everything else is as in the kit's test main
// (sanitizer options: kit/SanitizerDefaults.cpp).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // Texts with numbers are checked in the point-as-decimal-separator notation.
    QLocale::setDefault(QLocale::c());
    return RUN_ALL_TESTS();
}
