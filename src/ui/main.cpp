// quillbox: the window front end. An optional folder on the command line lists its files
// in the tree at start.
#include <QApplication>
#include <QMessageBox>

#include "core/OperationBoundary.h"
#include "core/ProcessHardening.h"
#include "core/ProgramPaths.h"
#include "ui/EntryRoutine.h"

int main(int argc, char* argv[]) {
    // Before anything can hold a password: no core file, no other process attaching.
    quillbox::hardenProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    try {
        const std::unique_ptr<quillbox::frmTest> window =
            quillbox::startMainWindow(QApplication::arguments().mid(1));
        return QApplication::exec();
    } catch (...) {
        // Every command reports its own failures; whatever still lands here is logged, and
        // the person is told before the window goes.
        const int status = quillbox::lastResortExit(QStringLiteral("quillbox"));
        QMessageBox::critical(nullptr, QString::fromLatin1(quillbox::kProgramTitle),
                              QStringLiteral("Quillbox stopped after an unexpected failure. "
                                             "Logs/Error.log holds its cause."));
        return status;
    }
}
