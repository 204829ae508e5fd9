// Anonymized copies and packages from a terminal, without sending them.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cli/CliCommands.h"
#include "session/SendWorkflow.h"

namespace quillbox {
namespace {

const QString kOut = QStringLiteral("out");

int runAnonymize(CliContext& context) {
    const QString outFolder = context.options.value(kOut);
    QStringList files;
    for (const QString& argument : std::as_const(context.args)) {
        files << QFileInfo(argument).absoluteFilePath();
    }
    if (!outFolder.isEmpty() && !QDir().mkpath(outFolder)) {
        context.complain(QStringLiteral("cannot create ") + outFolder);
        return cli_exit::kFailed;
    }

    bool allDone = true;
    const std::vector<AnonymizeOutcome> copies = context.session.AnonymizeImages(files);
    for (qsizetype i = 0; i < files.size(); ++i) {
        QString copy = copies.at(size_t(i)).path;
        if (!copy.isEmpty() && !outFolder.isEmpty()) {
            const QString target = QDir(outFolder).filePath(QFileInfo(copy).fileName());
            QFile::remove(target);
            if (QFile::rename(copy, target) || (QFile::copy(copy, target) && QFile::remove(copy))) {
                copy = target;
            } else {
                context.complain(QStringLiteral("cannot move ") + copy + QStringLiteral(" to ") +
                                 outFolder);
                allDone = false;
            }
        }
        allDone = allDone && !copy.isEmpty();
        const std::optional<SessionError>& refusal = copies.at(size_t(i)).error;
        context.out << files.at(i) << " -> "
                    << (refusal ? QStringLiteral("refused: ") + refusal->description : copy)
                    << '\n';
    }
    return allDone ? cli_exit::kOk : cli_exit::kFailed;
}

int runPack(CliContext& context) {
    QStringList files;
    for (const QString& file : std::as_const(context.args)) {
        const QFileInfo info(file);
        if (!info.isFile()) {
            context.complain(QStringLiteral("no such file: ") + file);
            return cli_exit::kUsage;
        }
        // Full paths, as the window hands them over.
        files << info.absoluteFilePath();
    }
    context.ui.setSendBurnedIn(context.options.isSet(kSendBurnedIn));
    const PackResult result = packFiles(context.session, files);
    // The companions have done their work once they are in the package.
    context.session.ClearTempFiles();
    switch (result.outcome) {
        case PackOutcome::Packed:
            // The password itself is never printed: it belongs in the download message only.
            context.out << result.packagePath << '\n'
                        << "password-protected: " << (result.passwordProtected ? "yes" : "no")
                        << '\n';
            for (const LeftOutFile& file : result.leftOut) {
                context.out << "left out: " << file.path << ": " << file.reason << '\n';
            }
            return cli_exit::kOk;
        case PackOutcome::Cancelled:
            return cli_exit::kCancelled;
        case PackOutcome::NotMade:
        case PackOutcome::Failed:
            break;
    }
    context.complain(QStringLiteral("the package was not built"));
    return cli_exit::kFailed;
}

}  // namespace

CliCommand anonymizeCommand() {
    CliCommand command;
    command.name = QStringLiteral("anonymize");
    command.summary = QStringLiteral("anonymized copies of DICOM files");
    command.description = QStringLiteral(
        "Makes the anonymized copy of each FILE as a package would hold it, into the\n"
        "program folder's Temp (or moved to DIR). Prints one line \"source -> copy\" per\n"
        "file (the copy empty when it failed); exits 1 if any failed.");
    command.options = {QCommandLineOption(kOut, QStringLiteral("Move the copies into DIR."),
                                          QStringLiteral("DIR"))};
    command.arguments = {{QStringLiteral("FILE..."), QStringLiteral("DICOM files to copy.")}};
    command.minArguments = 1;
    command.run = runAnonymize;
    return command;
}

CliCommand packCommand() {
    CliCommand command;
    command.name = QStringLiteral("pack");
    command.summary = QStringLiteral("build the upload package without sending it");
    command.description = QStringLiteral(
        "Builds the upload package of FILEs as the send button would, in the program\n"
        "folder. Prints its path, whether it is password-protected (never the\n"
        "password) and a line \"left out: FILE: reason\" for each file it does not hold.");
    command.options = {sendBurnedInOption()};
    command.arguments = {{QStringLiteral("FILE..."), QStringLiteral("Files to pack.")}};
    command.minArguments = 1;
    command.run = runPack;
    return command;
}

}  // namespace quillbox
