// quillbox: the window front end. An optional folder on the command line lists its files
// in the tree at start.
#include <QApplication>

#include "core/ProcessHardening.h"
#include "ui/EntryRoutine.h"

int main(int argc, char* argv[]) {
    // Before anything can hold a password: no core file, no other process attaching.
    quillbox::hardenProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    const std::unique_ptr<quillbox::frmTest> window =
        quillbox::startMainWindow(QApplication::arguments().mid(1));
    return QApplication::exec();
}
