#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "cli/CliCommands.h"
#include "core/OperationBoundary.h"
#include "core/ProcessHardening.h"

int main(int argc, char* argv[]) {
    // Before anything can hold a password: no core file, no other process attaching.
    quillbox::hardenProcess();
    try {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("quillbox-cli"));
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        return quillbox::runCli(arguments);
    } catch (...) {
        // Every command reports its own failures; whatever still lands here is logged and told
        // instead of ending in an abort with nothing said.
        return quillbox::lastResortExit(QStringLiteral("quillbox-cli"));
    }
}
