#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "cli/CliCommands.h"
#include "support/Translations.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quillbox-cli"));
    quillbox::installTranslations(app);
    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    return quillbox::runCli(arguments);
}
