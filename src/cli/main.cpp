#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "cli/CliCommands.h"
#include "core/ProcessHardening.h"

int main(int argc, char* argv[]) {
    // Before anything can hold a password: no core file, no other process attaching.
    quillbox::hardenProcess();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillbox-cli"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return quillbox::runCli(arguments);
}
