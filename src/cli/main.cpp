#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "cli/CliCommands.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillbox-cli"));
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return quillbox::runCli(arguments);
}
