#include "download/Extraction.h"

#include <QDir>
#include <QFileInfo>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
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

QString Extraction::unzipProgram() const {
    const QFileInfo local(context_.paths.file(QStringLiteral("unzip")));
    if (local.isFile() && local.isExecutable()) {
        return local.absoluteFilePath();
    }
    return findProgramOnPath(QStringLiteral("unzip"));
}

void Extraction::unzipInto(const QString& archive, const QString& folder, const QString& password) {
    const QString program = unzipProgram();
    if (program.isEmpty()) {
        throw SessionFailure(makeError(errors::kFileNotFound, QStringLiteral("unzip program")));
    }
    EventPump pump(context_.ui);
    // Quiet, overwrite without asking, the password, the target folder, the archive: each its
    // own argument, so no path is ever split or interpreted by a shell.
    const ProcessOutcome outcome = runProcess(program,
                                              {QStringLiteral("--qo"), QStringLiteral("-P"),
                                               password, QStringLiteral("-d"), folder, archive},
                                              [&pump] { pump.pumpIfDue(); });
    if (!outcome.started) {
        throw SessionFailure(
            makeError(errors::kFileNotFound, program + QStringLiteral(": ") + outcome.errorText));
    }
    if (outcome.crashed || !isUnzipSuccess(outcome.exitCode)) {
        throw SessionFailure(makeError(errors::kPathFileAccessError,
                                       QStringLiteral("unzip ended with status ") +
                                           QString::number(outcome.exitCode) +
                                           QStringLiteral(" for ") + archive +
                                           QStringLiteral(": ") + lastLine(outcome.output)));
    }
}

qint32 Extraction::ExtractFiles() {
    const QString procedure = QStringLiteral("ExtractFiles");
    state_.unpackedFolders.clear();
    for (DownloadRecord& record : state_.list.records) {
        record.unpackFolder.clear();
        record.unpack = UnpackState::NotTried;
        record.unpackFailure.clear();
    }
    return runOperation(context_, procedure, FailureReport::errorLogOnly(), 0, [&]() -> qint32 {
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
            password =
                context_.ui.inputBox(kPasswordPrompt, QString(), QString()).value_or(QString());
        }

        EventPump pump(context_.ui);
        const QDir downloads(context_.paths.downloads());
        const qint32 count = static_cast<qint32>(state_.list.records.size());
        bool allGood = true;
        for (qint32 i = 1; i <= count; ++i) {
            DownloadRecord& record = state_.list.records[static_cast<size_t>(i - 1)];
            const auto fail = [&record, &allGood](const SessionError& error) {
                record.unpack = UnpackState::Failed;
                record.unpackFailure = error.description;
                allGood = false;
            };
            const std::optional<QStringList> parts = splitPlainPath(record.path);
            if (!parts) {
                const SessionError error{errors::kBadFileNameOrNumber,
                                         QStringLiteral("Unsafe remote path: ") + record.path};
                reportFailure(context_, procedure, FailureReport::errorLogOnly(), error);
                fail(error);
                continue;
            }
            const QString recordFolder = parts->size() > 1 ? parts->front() : QString();
            const QString unpackFolder = QDir::cleanPath(
                recordFolder.isEmpty()
                    ? downloads.filePath(QStringLiteral("Unpacked"))
                    : downloads.filePath(recordFolder + QStringLiteral("/Unpacked")));
            record.unpackFolder = QDir::toNativeSeparators(unpackFolder);
            state_.addUnpackedFolder(record.unpackFolder);
            if (!QDir().mkpath(unpackFolder)) {
                // No folder to unpack into: the run ends here, as it would for every
                // further record of this folder.
                const SessionError error = makeError(errors::kPathNotFound, unpackFolder);
                fail(error);
                throw SessionFailure(error);
            }
            context_.events.raiseZipProgress(i, QStringLiteral("Unzipping file ") +
                                                    QString::number(i) + QStringLiteral(" of ") +
                                                    QString::number(count));
            pump.pumpNow();
            const QString archive = QDir::toNativeSeparators(downloads.filePath(parts->join(u'/')));
            if (const std::optional<SessionError> error =
                    runOperationStep(context_, procedure, FailureReport::errorLogOnly(),
                                     [&] { unzipInto(archive, unpackFolder, password); })) {
                fail(*error);
            } else {
                record.unpack = UnpackState::Unpacked;
            }
            context_.log.LogDebug(QStringLiteral("Exctracted file ") +
                                  QDir::toNativeSeparators(parts->join(u'/')));
        }
        return allGood ? 1 : 0;
    });
}

qint32 Extraction::ExtractFilesSilent(const QString& targetFolder) {
    const QString procedure = QStringLiteral("ExtractFilesSilent");
    return runOperation(context_, procedure, FailureReport::errorLogOnly(), 0, [&]() -> qint32 {
        if (context_.settings.AutoGeneratePass == 0) {
            context_.values.ReceivePassword = context_.settings.CommonPassword;
        }
        if (!QDir().mkpath(targetFolder)) {
            throw SessionFailure(makeError(errors::kPathNotFound, targetFolder));
        }
        if (!state_.list.filled || state_.list.records.empty()) {
            return 0;
        }
        EventPump pump(context_.ui);
        const QDir downloads(context_.paths.downloads());
        bool allGood = true;
        for (const DownloadRecord& record : state_.list.records) {
            pump.pumpNow();
            const std::optional<SessionError> error =
                runOperationStep(context_, procedure, FailureReport::errorLogOnly(), [&] {
                    const std::optional<QStringList> parts = splitPlainPath(record.path);
                    if (!parts) {
                        throw SessionFailure(
                            {errors::kBadFileNameOrNumber,
                             QStringLiteral("Unsafe remote path: ") + record.path});
                    }
                    unzipInto(QDir::toNativeSeparators(downloads.filePath(parts->join(u'/'))),
                              targetFolder, context_.values.ReceivePassword);
                });
            allGood = allGood && !error;
        }
        return allGood ? 1 : 0;
    });
}

}  // namespace quillbox
