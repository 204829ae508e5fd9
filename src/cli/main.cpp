#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "cli/CliCommands.h"
#include "core/OperationBoundary.h"

int main(int argc, char* argv[]) {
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
