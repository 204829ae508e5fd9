// Anonymized copies and packages from a terminal, without sending them.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cli/CliCommands.h"
#include "session/SendWorkflow.h"

namespace quillbox {
namespace {

const QString kOut = QStringLiteral("out");

// Moves a copy into the chosen folder and returns where it is now. Never writes over a file
// already there: it may be another image's copy or a file of the person's own; the copy
// then stays where it was made, and that is what the line names.
QString moveCopy(CliContext& context, const QString& copy, const QString& outFolder) {
    const QString target = QDir(outFolder).filePath(QFileInfo(copy).fileName());
    if (QFileInfo::exists(target)) {
        context.complain(CliText::tr("cannot move %1 to %2: %3 is there already")
                             .arg(copy, outFolder, QFileInfo(target).fileName()));
        return {};
    }
    if (QFile::rename(copy, target)) {
        return target;
    }
    // Another file system: copied whole first, so that one of the two always exists.
    if (QFile::copy(copy, target) && QFileInfo(target).size() == QFileInfo(copy).size() &&
        QFile::remove(copy)) {
        return target;
    }
    QFile::remove(target);
    context.complain(CliText::tr("cannot move %1 to %2").arg(copy, outFolder));
    return {};
}

int runAnonymize(CliContext& context) {
    const QString outFolder = context.options.value(kOut);
    const std::optional<QStringList> sources = sourceFiles(context);
    if (!sources) {
        return cli_exit::kUsage;
    }
    const QStringList& files = *sources;
    if (!outFolder.isEmpty() && !QDir().mkpath(outFolder)) {
        context.complain(CliText::tr("cannot create %1").arg(outFolder));
        return cli_exit::kFailed;
    }

    bool allDone = true;
    const std::vector<AnonymizeOutcome> copies = context.session.AnonymizeImages(files);
    for (qsizetype i = 0; i < files.size(); ++i) {
        const AnonymizeOutcome& outcome = copies.at(size_t(i));
        QString line = outcome.path;
        if (outcome.refusal == CopyRefusal::SameInstance) {
            // One copy per image: the other file of it is named, not failed.
            line = QStringLiteral("left out: ") + outcome.error->description;
        } else if (outcome.error) {
            line = QStringLiteral("refused: ") + outcome.error->description;
            allDone = false;
        } else if (!outFolder.isEmpty()) {
            const QString moved = moveCopy(context, outcome.path, outFolder);
            allDone = allDone && !moved.isEmpty();
            line = moved.isEmpty() ? outcome.path : moved;
        }
        context.out << files.at(i) << " -> " << line << '\n';
        if (outcome.cleaned && !outcome.error) {
            context.out << "black-out rule: " << files.at(i) << ": " << outcome.cleaned->rule
                        << '\n';
        }
    }
    return allDone ? cli_exit::kOk : cli_exit::kFailed;
}

int runPack(CliContext& context) {
    // Full paths, as the window hands them over.
    const std::optional<QStringList> files = sourceFiles(context);
    if (!files) {
        return cli_exit::kUsage;
    }
    context.ui.setSendBurnedIn(context.options.isSet(kSendBurnedIn));
    const PackResult result = packFiles(context.session, *files);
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
            for (const CleanedFile& file : result.cleaned) {
                context.out << "black-out rule: " << file.path << ": " << file.rule << '\n';
            }
            return cli_exit::kOk;
        case PackOutcome::Cancelled:
            return cli_exit::kCancelled;
        case PackOutcome::NotMade:
        case PackOutcome::Failed:
            break;
    }
    context.complain(CliText::tr("the package was not built"));
    return cli_exit::kFailed;
}

}  // namespace

CliCommand anonymizeCommand() {
    CliCommand command;
    command.name = QStringLiteral("anonymize");
    command.summary = CliText::tr("anonymized copies of DICOM files");
    command.description = CliText::tr(
        "Makes the anonymized copy of each FILE as a package would hold it, into the\n"
        "program folder's Temp (or moved to DIR). Prints one line \"source -> copy\" per\n"
        "file, \"source -> refused: why\" when it failed, and \"source -> left out: why\"\n"
        "for a second file of an image already copied; exits 1 if any failed. A copy\n"
        "whose burned-in text was blacked out (BurnedInAnnotation=Clean) is followed by\n"
        "\"black-out rule: source: rule\".");
    command.options = {
        QCommandLineOption(kOut, CliText::tr("Move the copies into DIR."), QStringLiteral("DIR"))};
    command.arguments = {{QStringLiteral("FILE..."),
                          CliText::tr("DICOM files, or folders and DICOMDIRs to read for them.")}};
    command.minArguments = 1;
    command.run = runAnonymize;
    return command;
}

CliCommand packCommand() {
    CliCommand command;
    command.name = QStringLiteral("pack");
    command.summary = CliText::tr("build the upload package without sending it");
    command.description = CliText::tr(
        "Builds the upload package of FILEs as the send button would, in the program\n"
        "folder. Prints its path, whether it is password-protected (never the\n"
        "password) and a line \"left out: FILE: reason\" for each file it does not hold.");
    command.options = {sendBurnedInOption()};
    command.arguments = {{QStringLiteral("FILE..."),
                          CliText::tr("Files, or folders and DICOMDIRs to read for DICOM files.")}};
    command.minArguments = 1;
    command.run = runPack;
    return command;
}

}  // namespace quillbox
