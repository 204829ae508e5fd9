// quillbox: the window front end. An optional folder on the command line lists its files
// in the tree at start.
#include <QApplication>
#include <QMessageBox>
#include <QTextStream>
#include <cstdio>
#include <optional>

#include "core/OperationBoundary.h"
#include "core/ProcessHardening.h"
#include "core/ProgramPaths.h"
#include "support/Translations.h"
#include "ui/DicomSettingsGroup.h"
#include "ui/EntryRoutine.h"

namespace {

// --help and --version answer without a display, so that a terminal, a packaging script or
// help2man can ask them anywhere.
std::optional<int> answerInformationOption(int argc, char* argv[]) {
    if (argc != 2) {
        return std::nullopt;
    }
    const QByteArray option(argv[1]);
    QTextStream out(stdout);
    if (option == "--version" || option == "-v") {
        out << "quillbox " << QUILLBOX_VERSION << '\n';
        return 0;
    }
    if (option != "--help" && option != "-h") {
        return std::nullopt;
    }
    QCoreApplication app(argc, argv);
    quillbox::installTranslations(app);
    out << QCoreApplication::translate(
        "quillbox",
        "Usage: quillbox [FOLDER]\n"
        "\n"
        "The window of Quillbox: sends DICOM studies anonymized and password-protected\n"
        "over FTP, and receives them. The files of FOLDER, when given, are listed in the\n"
        "window at start. quillbox-cli does the same from a terminal, without a window.\n"
        "\n"
        "Options:\n"
        "  -h, --help     Show this help and exit.\n"
        "  -v, --version  Show the version and exit.\n");
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (const std::optional<int> status = answerInformationOption(argc, argv)) {
        return *status;
    }
    // Before anything can hold a password: no core file, no other process attaching.
    quillbox::hardenProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    quillbox::installTranslations(app);
    try {
        const std::unique_ptr<quillbox::frmTest> window =
            quillbox::startMainWindow(QApplication::arguments().mid(1));
        const int status = QApplication::exec();
        // The window is closed already; a test echo still waiting for a silent host ends
        // within its DICOM timeout.
        quillbox::DicomSettingsGroup::finishAbandonedEchoes(120000);
        return status;
    } catch (...) {
        // Every command reports its own failures; whatever still lands here is logged, and
        // the person is told before the window goes.
        const int status = quillbox::lastResortExit(QStringLiteral("quillbox"));
        QMessageBox::critical(nullptr, QString::fromLatin1(quillbox::kProgramTitle),
                              QCoreApplication::translate(
                                  "quillbox",
                                  "Quillbox stopped after an unexpected failure. Logs/Error.log "
                                  "holds its cause."));
        return status;
    }
}
