#include "download/Extraction.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>
#include <iterator>
#include <vector>

#include "archive/clsUnzip.h"
#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "core/PackagePassword.h"
#include "core/ProgramPaths.h"
#include "download/RemoteName.h"
#include "support/PrintableText.h"

namespace quillbox {
namespace {

const char* const kPasswordPrompt =
    QT_TRANSLATE_NOOP("Extraction", "Enter password for zipped file(s)");

// At most this many names or lines in one error-log line; the rest are counted.
constexpr qsizetype kMaxListed = 10;

QString listed(const QStringList& items, const QString& separator) {
    QString text = items.mid(0, kMaxListed).join(separator);
    if (items.size() > kMaxListed) {
        text += separator + QStringLiteral("and %1 more").arg(items.size() - kMaxListed);
    }
    return text;
}

// Reader lines that name a cause of their own, in the order the causes are told; any other
// line means damage.
struct KnownCause {
    const char* marker;
    const char* cause;
};
constexpr KnownCause kKnownCauses[] = {
    {"incorrect password", "incorrect password"},
    {"unable to get password", "no password given"},
    // Sound, but packed with a method no unzip here reads: the sender can pack it again, so
    // it must not look like damage.
    {"which this program cannot read",
     "packed with a method this program does not support (ask the sender to pack it with "
     "Deflate or Stored)"},
    {"authentication code does not match",
     "authentication failed: altered or damaged, or a wrong password"},
};

// The causes of a failed package's lines, and the first of its lines in `detail`.
QStringList failureCauses(const clsUnzip::RunReport& run, QString& detail) {
    std::vector<bool> seen(std::size(kKnownCauses), false);
    bool damaged = false;
    for (const QString& line : run.failures) {
        if (line.startsWith(QLatin1String("error: refused entry "))) {
            continue;
        }
        const auto known = std::find_if(
            std::begin(kKnownCauses), std::end(kKnownCauses),
            [&line](const KnownCause& c) { return line.contains(QLatin1String(c.marker)); });
        if (known != std::end(kKnownCauses)) {
            seen[static_cast<std::size_t>(known - std::begin(kKnownCauses))] = true;
        } else if (!run.outOfSpace) {
            damaged = true;
        }
        if (detail.isEmpty()) {
            detail = line;
        }
    }
    QStringList causes;
    if (run.outOfSpace) {
        causes << QStringLiteral("not enough disk space");
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i]) {
            causes << QString::fromLatin1(kKnownCauses[i].cause);
        }
    }
    if (damaged) {
        causes << QStringLiteral("damaged archive");
    }
    return causes;
}

// The cause of a failed package in the words an unzip program uses for it, followed by the
// reader's own first line about it.
SessionError packageFailure(const QString& archive, const clsUnzip::RunReport& run) {
    QString detail;
    QStringList causes = failureCauses(run, detail);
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

QString Extraction::unpackFolderOf(const QStringList& parts) const {
    // Top-level files unpack into "Downloads/Unpacked", those of a folder into its own.
    const QDir downloads(context_.paths.downloads());
    const QString recordFolder = parts.size() > 1 ? parts.front() : QString();
    return QDir::cleanPath(recordFolder.isEmpty()
                               ? downloads.filePath(QStringLiteral("Unpacked"))
                               : downloads.filePath(recordFolder + QStringLiteral("/Unpacked")));
}

std::optional<SessionError> Extraction::unpackRecord(const Pass& pass, DownloadRecord& record,
                                                     qint32 number, clsUnzip& unzip) {
    const std::optional<QStringList> parts = splitPlainPath(record.path);
    if (!parts) {
        const SessionError error{
            errors::kBadFileNameOrNumber,
            QStringLiteral("Unsafe remote path: ") + printableText(record.path)};
        reportFailure(context_, pass.procedure, FailureReport::errorLogOnly(), error);
        return error;
    }
    const QString folder = pass.targetFolder.isEmpty() ? unpackFolderOf(*parts) : pass.targetFolder;
    if (!pass.silent) {
        record.unpackFolder = QDir::toNativeSeparators(folder);
        state_.addUnpackedFolder(record.unpackFolder);
        if (!makePrivateFolder(folder)) {
            // No folder to unpack into: the run ends here, as it would for every further
            // record of this folder.
            const SessionError error = makeError(errors::kPathNotFound, folder);
            record.unpack = UnpackState::Failed;
            record.unpackFailure = error.description;
            throw SessionFailure(error);
        }
        const QString count = QString::number(state_.list.records.size());
        context_.events.raiseZipProgress(number, QStringLiteral("Unzipping file ") +
                                                     QString::number(number) +
                                                     QStringLiteral(" of ") + count);
    }
    const QString relative = parts->join(u'/');
    // The log may be on a full disk: the person is told in a box as well.
    const FailureReport report =
        pass.silent ? FailureReport::errorLogOnly()
                    : FailureReport::errorLogOnly().orOnFullDisk(ReportKind::DescriptionBox);
    const std::optional<SessionError> error =
        runOperationStep(context_, pass.procedure, report, [&] {
            unpack(unzip, QDir(context_.paths.downloads()).filePath(relative), folder,
                   pass.password);
        });
    if (!pass.silent) {
        record.unpackedFiles = nativePaths(unzip.lastRun().written);
        record.cipher = unzip.lastRun().ciphers.join(u'+');
        context_.log.LogDebug(QStringLiteral("Exctracted file ") +
                              QDir::toNativeSeparators(relative));
    }
    return error;
}

qint32 Extraction::unpackAll(const Pass& pass) {
    EventPump pump(context_.ui);
    clsUnzip unzip(&context_.ui);
    bool allGood = true;
    bool anyUnpacked = false;
    qint32 number = 0;
    for (DownloadRecord& record : state_.list.records) {
        ++number;
        if (!record.fetched) {
            // Whatever lies on the disk under its name is from an earlier run.
            allGood = false;
            continue;
        }
        pump.pumpNow();
        const std::optional<SessionError> error = unpackRecord(pass, record, number, unzip);
        const bool fullDisk = error && unzip.lastRun().outOfSpace;
        if (!pass.silent) {
            record.unpack = error ? UnpackState::Failed : UnpackState::Unpacked;
            record.unpackFailure = error ? error->description : QString();
            anyUnpacked = anyUnpacked || !record.unpackedFiles.isEmpty();
        }
        anyUnpacked = anyUnpacked || !error;
        allGood = allGood && !error;
        if (fullDisk) {
            break;  // every further package would meet the same disk
        }
    }
    return allGood && anyUnpacked ? 1 : 0;
}

qint32 Extraction::ExtractFiles() {
    const QString procedure = QStringLiteral("ExtractFiles");
    state_.unpackedFolders.clear();
    for (DownloadRecord& record : state_.list.records) {
        record.unpackFolder.clear();
        record.unpack = UnpackState::NotTried;
        record.unpackFailure.clear();
        record.unpackedFiles.clear();
        record.cipher.clear();
    }
    return runOperation(context_, procedure, FailureReport::errorLogOnly(), 0, [&]() -> qint32 {
        if (!state_.list.filled || state_.list.records.empty()) {
            return 0;
        }
        Pass pass{procedure, QString(), false, QString()};
        if (context_.settings.AutoGeneratePass == 1) {
            context_.values.ReceivePassword = context_.settings.CommonPassword;
            pass.password = context_.values.ReceivePassword;
        } else {
            // Packages with a generated password can only be opened with that password: ask
            // once for the whole run, as the unzip reader's password request does.
            pass.password =
                context_.ui
                    .inputBox(QCoreApplication::translate("Extraction", kPasswordPrompt), QString(),
                              QString())
                    .value_or(QString());
            // The reader would turn such a password into another one ('?' for each character
            // it cannot carry) and try that: refused as typed instead.
            if (const std::optional<ErrorDetail> why = packagePasswordProblem(pass.password)) {
                const ErrorDetail frame = errorDetail(
                    QT_TRANSLATE_NOOP("SessionError", "The package password was not used: %1"));
                throw SessionFailure(makeError(errors::kInvalidProcedureCall,
                                               ErrorDetail{frame.english.arg(why->english),
                                                           frame.translated.arg(why->translated)}));
            }
        }
        return unpackAll(pass);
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
        return unpackAll(Pass{procedure, context_.values.ReceivePassword, true, targetFolder});
    });
}

}  // namespace quillbox
