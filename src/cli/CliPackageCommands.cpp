#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "cli/CliCommands.h"
#include "core/SessionError.h"

namespace quillbox {

int cliAnonymize(CliContext& context) {
    QString outFolder;
    QStringList files;
    for (qsizetype i = 0; i < context.args.size(); ++i) {
        const QString& argument = context.args.at(i);
        if (argument == QLatin1String("--out")) {
            if (i + 1 >= context.args.size()) {
                context.err << "quillbox-cli anonymize: --out needs a folder\n";
                return 2;
            }
            outFolder = context.args.at(++i);
            continue;
        }
        files << QFileInfo(argument).absoluteFilePath();
    }
    if (files.isEmpty()) {
        context.err << "quillbox-cli anonymize: no files given\n";
        return 2;
    }
    if (!outFolder.isEmpty() && !QDir().mkpath(outFolder)) {
        context.err << "quillbox-cli anonymize: cannot create " << outFolder << '\n';
        return 1;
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
                context.err << "quillbox-cli anonymize: cannot move " << copy << " to " << outFolder
                            << '\n';
                allDone = false;
            }
        }
        allDone = allDone && !copy.isEmpty();
        const std::optional<SessionError>& refusal = copies.at(size_t(i)).error;
        context.out << files.at(i) << " -> "
                    << (refusal ? QStringLiteral("refused: ") + refusal->description : copy)
                    << '\n';
    }
    return allDone ? 0 : 1;
}

int cliPack(CliContext& context) {
    if (context.args.isEmpty()) {
        context.err << "quillbox-cli pack: no files given\n";
        return 2;
    }
    // As the window does: one AddFileToZip per chosen file, then PrepareFile with nothing
    // more to add; the companions go once the package is made.
    try {
        for (const QString& file : std::as_const(context.args)) {
            // Full paths, as the window hands them over.
            context.session.AddFileToZip(QFileInfo(file).absoluteFilePath());
        }
    } catch (const SessionFailure& failure) {
        context.err << "quillbox-cli pack: " << failure.error().description << '\n';
        context.session.ClearTempFiles();
        return 1;
    }
    const bool built = context.session.PrepareFile(QString());
    context.session.ClearTempFiles();
    const QString package =
        context.session.paths().file(context.session.FileNameToSend() + QStringLiteral(".zip"));
    if (!built || !QFileInfo::exists(package)) {
        context.err << "quillbox-cli pack: the package was not built\n";
        return 1;
    }
    // The password itself is never printed: it belongs in the download message only.
    context.out << package << '\n'
                << "password-protected: "
                << (context.session.ZipFilePassword().isEmpty() ? "no" : "yes") << '\n';
    return 0;
}

}  // namespace quillbox
