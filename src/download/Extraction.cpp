#include "download/Extraction.h"

#include <QDir>
#include <QFileInfo>

#include "core/EventPump.h"
#include "download/RemoteName.h"
#include "platform/Process.h"

namespace quillbox {
namespace {

const QString kPasswordPrompt = QStringLiteral("Enter password for zipped file(s)");

// Info-ZIP's exit statuses that leave every file unpacked.
bool isUnzipSuccess(int status) {
    return status == 0 || status == 1;
}

QString lastLine(const QByteArray& output) {
    const QList<QByteArray> lines = output.trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromLocal8Bit(lines.last().trimmed());
}

}  // namespace

Extraction::Extraction(SessionContext context, DownloadState& state)
    : context_(context), state_(state) {}

std::optional<QStringList> Extraction::plainParts(const DownloadRecord& record,
                                                  const QString& procedure) const {
    std::optional<QStringList> parts = splitPlainPath(record.path);
    if (!parts) {
        context_.log.LogError(errors::kBadFileNameOrNumber,
                              QStringLiteral("Unsafe remote path: ") + record.path, procedure);
    }
    return parts;
}

QString Extraction::unzipProgram() const {
    const QFileInfo local(context_.paths.file(QStringLiteral("unzip")));
    if (local.isFile() && local.isExecutable()) {
        return local.absoluteFilePath();
    }
    return findProgramOnPath(QStringLiteral("unzip"));
}

bool Extraction::unzipInto(const QString& archive, const QString& folder, const QString& password,
                           const QString& procedure) {
    const QString program = unzipProgram();
    if (program.isEmpty()) {
        context_.log.LogError(errors::kFileNotFound, QStringLiteral("unzip program not found"),
                              procedure);
        return false;
    }
    EventPump pump(context_.ui);
    // Quiet, overwrite without asking, the password, the target folder, the archive: each its
    // own argument, so no path is ever split or interpreted by a shell.
    const ProcessOutcome outcome = runProcess(program,
                                              {QStringLiteral("--qo"), QStringLiteral("-P"),
                                               password, QStringLiteral("-d"), folder, archive},
                                              [&pump] { pump.pumpIfDue(); });
    if (!outcome.started) {
        context_.log.LogError(errors::kFileNotFound,
                              program + QStringLiteral(": ") + outcome.errorText, procedure);
        return false;
    }
    if (outcome.crashed || !isUnzipSuccess(outcome.exitCode)) {
        context_.log.LogError(outcome.exitCode,
                              QStringLiteral("unzip ended with status ") +
                                  QString::number(outcome.exitCode) + QStringLiteral(" for ") +
                                  archive + QStringLiteral(": ") + lastLine(outcome.output),
                              procedure);
        return false;
    }
    return true;
}

qint32 Extraction::ExtractFiles() {
    const QString procedure = QStringLiteral("ExtractFiles");
    state_.unpackedFolders.clear();
    if (!state_.list.filled || state_.list.records.empty()) {
        return 0;
    }
    QString password;
    if (context_.settings.AutoGeneratePass == 1) {
        context_.values.ReceivePassword = context_.settings.CommonPassword;
        password = context_.values.ReceivePassword;
    } else {
        // Packages with a generated password can only be opened with that password: ask
        // once for the whole run, as the unzip reader's password request does.
        password = context_.ui.inputBox(kPasswordPrompt, QString(), QString()).value_or(QString());
    }

    EventPump pump(context_.ui);
    const QDir downloads(context_.paths.downloads());
    const qint32 count = static_cast<qint32>(state_.list.records.size());
    bool allGood = true;
    for (qint32 i = 1; i <= count; ++i) {
        const DownloadRecord& record = state_.list.records[static_cast<size_t>(i - 1)];
        const std::optional<QStringList> parts = plainParts(record, procedure);
        if (!parts) {
            allGood = false;
            continue;
        }
        const QString recordFolder = parts->size() > 1 ? parts->front() : QString();
        const QString unpackFolder =
            QDir::cleanPath(recordFolder.isEmpty()
                                ? downloads.filePath(QStringLiteral("Unpacked"))
                                : downloads.filePath(recordFolder + QStringLiteral("/Unpacked")));
        state_.addUnpackedFolder(QDir::toNativeSeparators(unpackFolder));
        if (!QDir().mkpath(unpackFolder)) {
            context_.log.LogError(errors::kPathNotFound, unpackFolder, procedure);
            return 0;
        }
        context_.events.raiseZipProgress(i, QStringLiteral("Unzipping file ") + QString::number(i) +
                                                QStringLiteral(" of ") + QString::number(count));
        pump.pumpNow();
        const QString archive = QDir::toNativeSeparators(downloads.filePath(parts->join(u'/')));
        if (!unzipInto(archive, unpackFolder, password, procedure)) {
            allGood = false;
        }
        context_.log.LogDebug(QStringLiteral("Exctracted file ") +
                              QDir::toNativeSeparators(parts->join(u'/')));
    }
    return allGood ? 1 : 0;
}

qint32 Extraction::ExtractFilesSilent(const QString& targetFolder) {
    const QString procedure = QStringLiteral("ExtractFilesSilent");
    if (context_.settings.AutoGeneratePass == 0) {
        context_.values.ReceivePassword = context_.settings.CommonPassword;
    }
    if (!QDir().mkpath(targetFolder)) {
        context_.log.LogError(errors::kPathNotFound, targetFolder, procedure);
        return 0;
    }
    if (!state_.list.filled || state_.list.records.empty()) {
        return 0;
    }
    EventPump pump(context_.ui);
    const QDir downloads(context_.paths.downloads());
    bool allGood = true;
    for (const DownloadRecord& record : state_.list.records) {
        pump.pumpNow();
        const std::optional<QStringList> parts = plainParts(record, procedure);
        if (!parts) {
            allGood = false;
            continue;
        }
        const QString archive = QDir::toNativeSeparators(downloads.filePath(parts->join(u'/')));
        if (!unzipInto(archive, targetFolder, context_.values.ReceivePassword, procedure)) {
            allGood = false;
        }
    }
    return allGood ? 1 : 0;
}

}  // namespace quillbox
