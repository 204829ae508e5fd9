#include "download/Extraction.h"

#include <QDir>

#include "archive/clsUnzip.h"
#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "download/RemoteName.h"

namespace quillbox {
namespace {

const QString kPasswordPrompt = QStringLiteral("Enter password for zipped file(s)");

// At most this many names or lines in one error-log line; the rest are counted.
constexpr qsizetype kMaxListed = 10;

QString listed(const QStringList& items, const QString& separator) {
    QString text = items.mid(0, kMaxListed).join(separator);
    if (items.size() > kMaxListed) {
        text += separator + QStringLiteral("and %1 more").arg(items.size() - kMaxListed);
    }
    return text;
}

// The cause of a failed package in the words an unzip program uses for it, followed by the
// reader's own first line about it.
SessionError packageFailure(const QString& archive, const clsUnzip::RunReport& run) {
    QStringList causes;
    QString detail;
    if (run.outOfSpace) {
        causes << QStringLiteral("not enough disk space");
    }
    bool wrongPassword = false;
    bool noPassword = false;
    bool damaged = false;
    for (const QString& line : run.failures) {
        if (line.startsWith(QLatin1String("error: refused entry "))) {
            continue;
        }
        if (line.contains(QLatin1String("incorrect password"))) {
            wrongPassword = true;
        } else if (line.contains(QLatin1String("unable to get password"))) {
            noPassword = true;
        } else if (!run.outOfSpace) {
            damaged = true;
        }
        if (detail.isEmpty()) {
            detail = line;
        }
    }
    if (wrongPassword) {
        causes << QStringLiteral("incorrect password");
    }
    if (noPassword) {
        causes << QStringLiteral("no password given");
    }
    if (damaged) {
        causes << QStringLiteral("damaged archive");
    }
    if (!run.refused.isEmpty()) {
        causes << QStringLiteral("entries refused as unsafe: \"") +
                      listed(run.refused, QStringLiteral("\", \"")) + u'"';
    }
    if (causes.isEmpty()) {
        causes << QStringLiteral("not every entry was unpacked");
    }
    QString description = QDir::toNativeSeparators(archive) + QStringLiteral(": ") +
                          causes.join(QStringLiteral("; "));
    if (!detail.isEmpty()) {
        description += QStringLiteral(" (") + detail + u')';
    }
    return makeError(run.outOfSpace ? errors::kDiskFull : errors::kPathFileAccessError,
                     description);
}

// The box a full disk needs besides its log line: the log may be on that very disk.
FailureReport fullDiskReport() {
    return FailureReport::errorLogOnly().orOnFullDisk(ReportKind::DescriptionBox);
}

QStringList nativePaths(const QStringList& paths) {
    QStringList native;
    for (const QString& path : paths) {
        native << QDir::toNativeSeparators(path);
    }
    return native;
}

}  // namespace

Extraction::Extraction(SessionContext context, DownloadState& state)
    : context_(context), state_(state) {}

void Extraction::unpack(clsUnzip& unzip, const QString& archive, const QString& folder,
                        const QString& password) {
    // The person typed the password once for the run: a second request of the same package
    // (after a wrong one) has nothing new to offer.
    int requests = 0;
    unzip.events.PasswordRequest = [&](QString& sPassword, bool& bCancel) {
        if (requests++ > 0) {
            bCancel = true;
            return;
        }
        sPassword = password;
    };
    unzip.setZipFile(archive);
    unzip.setUnzipFolder(folder);
    unzip.setUseFolderNames(true);
    unzip.setOverwriteExisting(true);
    unzip.setMessageLevel(1);
    if (!unzip.Unzip()) {
        throw SessionFailure(packageFailure(archive, unzip.lastRun()));
    }
}

qint32 Extraction::ExtractFiles() {
    const QString procedure = QStringLiteral("ExtractFiles");
    state_.unpackedFolders.clear();
    for (DownloadRecord& record : state_.list.records) {
        record.unpackFolder.clear();
        record.unpack = UnpackState::NotTried;
        record.unpackFailure.clear();
        record.unpackedFiles.clear();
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
        clsUnzip unzip(&context_.ui);
        const QDir downloads(context_.paths.downloads());
        const qint32 count = static_cast<qint32>(state_.list.records.size());
        bool allGood = true;
        bool anyUnpacked = false;
        for (qint32 i = 1; i <= count; ++i) {
            DownloadRecord& record = state_.list.records[static_cast<size_t>(i - 1)];
            if (!record.fetched) {
                // Whatever lies on the disk under its name is from an earlier run.
                allGood = false;
                continue;
            }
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
            const QString archive = downloads.filePath(parts->join(u'/'));
            std::optional<SessionError> error;
            try {
                unpack(unzip, archive, unpackFolder, password);
            } catch (const OperationCancelled&) {
                throw;
            } catch (...) {
                error = currentFailure();
            }
            record.unpackedFiles = nativePaths(unzip.lastRun().written);
            anyUnpacked = anyUnpacked || !record.unpackedFiles.isEmpty();
            if (error) {
                const bool fullDisk = unzip.lastRun().outOfSpace;
                reportFailure(context_, procedure,
                              fullDisk ? fullDiskReport() : FailureReport::errorLogOnly(), *error);
                fail(*error);
                if (fullDisk) {
                    // Every further package would meet the same disk.
                    break;
                }
            } else {
                record.unpack = UnpackState::Unpacked;
                anyUnpacked = true;
            }
            context_.log.LogDebug(QStringLiteral("Exctracted file ") +
                                  QDir::toNativeSeparators(parts->join(u'/')));
        }
        return allGood && anyUnpacked ? 1 : 0;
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
        clsUnzip unzip(&context_.ui);
        const QDir downloads(context_.paths.downloads());
        bool allGood = true;
        bool anyUnpacked = false;
        for (const DownloadRecord& record : state_.list.records) {
            if (!record.fetched) {
                allGood = false;
                continue;
            }
            pump.pumpNow();
            const std::optional<SessionError> error =
                runOperationStep(context_, procedure, FailureReport::errorLogOnly(), [&] {
                    const std::optional<QStringList> parts = splitPlainPath(record.path);
                    if (!parts) {
                        throw SessionFailure(
                            {errors::kBadFileNameOrNumber,
                             QStringLiteral("Unsafe remote path: ") + record.path});
                    }
                    unpack(unzip, downloads.filePath(parts->join(u'/')), targetFolder,
                           context_.values.ReceivePassword);
                });
            anyUnpacked = anyUnpacked || !error;
            allGood = allGood && !error;
            if (error && unzip.lastRun().outOfSpace) {
                break;
            }
        }
        return allGood && anyUnpacked ? 1 : 0;
    });
}

}  // namespace quillbox
