#include "download/FileRetrieval.h"

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "core/RemoteLayout.h"
#include "download/RemoteName.h"
#include "platform/FtpSession.h"
#include "support/Digest.h"
#include "support/PrintableText.h"

namespace quillbox {
namespace {

// The MD5 a package's name promises ("<32 hexadecimal digits>.zip"), or empty when the name
// promises none.
QString promisedDigest(const QString& remoteFile) {
    static const QRegularExpression pattern(QStringLiteral("^([0-9a-f]{32})\\.zip$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(remoteFile.section(u'/', -1));
    return match.hasMatch() ? match.captured(1).toLower() : QString();
}

// Fetches into a temporary file beside `localFile` (from the first byte: a fresh file). The
// file is removed with `part` unless it was renamed.
void fetchPart(FtpSession& session, const QString& remoteFile, const QString& localFile,
               QTemporaryFile& part, const FtpProgress& progress) {
    // Unbuffered: every block reaches the system at once, so that a full disk is reported
    // for the block that filled it, in the system's own words.
    if (!static_cast<QFile&>(part).open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        throw SessionFailure(
            makeError(errors::kPathFileAccessError, localFile + u' ' + part.errorString()));
    }
    session.download(remoteFile, part, {}, progress);
}

// Fetches into a temporary file beside `localFile` and renames it over `localFile` once
// complete; the temporary file is removed on any failure. With `durable` the bytes are on the
// disk before the rename. A package named after its MD5 must hold what its name says: a
// resumed fetch from a server that restarted wrongly, or a file replaced in between, is
// fetched once more from the start, and a second mismatch fails the file.
void fetchIntoFile(FtpSession& session, const QString& remoteFile, const QString& localFile,
                   bool durable, const FtpProgress& progress, const SessionLog& log) {
    const QFileInfo target(localFile);
    const QString pattern =
        target.absolutePath() + u'/' + target.fileName() + QStringLiteral(".XXXXXX.part");
    const QString promised = promisedDigest(remoteFile);
    std::unique_ptr<QTemporaryFile> part;
    for (int attempt = 1;; ++attempt) {
        part = std::make_unique<QTemporaryFile>(pattern);
        fetchPart(session, remoteFile, localFile, *part, progress);
        const QString held = promised.isEmpty() ? promised : MD5File(part->fileName());
        if (held == promised) {
            break;
        }
        if (attempt == 2) {
            throw SessionFailure(makeError(
                errors::kPathFileAccessError,
                errorDetail(QT_TRANSLATE_NOOP("SessionError",
                                              "%1: content does not match its name (MD5 %2 "
                                              "twice in a row); the server's copy is damaged or "
                                              "was replaced"),
                            {localFile, held})));
        }
        log.LogDebug(QStringLiteral("Content of ") + remoteFile +
                     QStringLiteral(" does not match its name; fetching it again from the start"));
    }
    if (durable && ::fdatasync(part->handle()) != 0) {
        throw SessionFailure(makeError(errno == ENOSPC ? errors::kDiskFull : errors::kDeviceIoError,
                                       localFile + u' ' + qt_error_string(errno)));
    }
    part->close();
    // rename(2) replaces an existing file in one step, so readers see the old or the new file.
    if (::rename(QFile::encodeName(part->fileName()).constData(),
                 QFile::encodeName(localFile).constData()) != 0) {
        throw SessionFailure(makeError(errors::kPathFileAccessError, localFile));
    }
    part->setAutoRemove(false);
}

}  // namespace

FileRetrieval::FileRetrieval(SessionContext context, DownloadState& state, FetchBytes onBytes)
    : context_(context), state_(state), onBytes_(std::move(onBytes)) {}

qint32 FileRetrieval::GetFiles() {
    if (!context_.values.WWWToDownload.endsWith(u'/')) {
        context_.values.WWWToDownload += u'/';
    }
    return fetchAll(false);
}

qint32 FileRetrieval::GetFilesSilent() {
    return fetchAll(true);
}

qint32 FileRetrieval::fetchAll(bool silent) {
    const QString procedure =
        silent ? QStringLiteral("GetFilesSilent") : QStringLiteral("GetFiles");
    return runOperation(context_, procedure, FailureReport::errorLogOnly(), 0, [&] {
        if (!state_.list.filled) {
            throw SessionFailure(makeError(errors::kSubscriptOutOfRange));
        }
        for (DownloadRecord& record : state_.list.records) {
            record.fetched = false;
            record.fetchFailure.clear();
        }
        EventPump pump(context_.ui);
        // One session for the batch: over SFTP it keeps its connection, so the batch logs
        // in once.
        std::optional<FtpSession> session;
        const QDir downloads(context_.paths.downloads());
        const qint32 count = static_cast<qint32>(state_.list.records.size());
        qint32 fetched = 0;
        for (qint32 i = 1; i <= count; ++i) {
            DownloadRecord& record = state_.list.records[static_cast<size_t>(i - 1)];
            context_.log.LogDebug(QStringLiteral("Getting file ") + QString::number(i) +
                                  QStringLiteral(" of ") + QString::number(count));
            pump.pumpNow();
            // Only plain names become local paths: nothing may land outside "Downloads".
            const std::optional<QStringList> parts = splitPlainPath(record.path);
            std::optional<SessionError> failure;
            if (const std::optional<QString> unsafe = unsavablePath(record.path)) {
                failure = SessionError{errors::kBadFileNameOrNumber,
                                       QStringLiteral("Unsafe remote path left out: ") +
                                           printableText(record.path) + QStringLiteral(" (") +
                                           *unsafe + u')'};
                reportFailure(context_, procedure, FailureReport::errorLogOnly(), *failure);
            } else {
                const QString relative = parts->join(u'/');
                const QString remote =
                    silent ? relative : userServerDirectory(context_) + u'/' + relative;
                const QString local = QDir::toNativeSeparators(downloads.filePath(relative));
                failure = runOperationStep(
                    context_, QStringLiteral("NW"), FailureReport::errorLogOnly(),
                    [&] { fetchOne(batchSession(session), remote, local, record.size); });
            }
            if (failure) {
                record.fetchFailure = failure->description;
            } else {
                record.fetched = true;
                ++fetched;
            }
            if (!silent) {
                context_.events.raiseSendProgress(i, count);
            }
        }
        return fetched;
    });
}

bool FileRetrieval::CopyURLToFile_1(const QString& remoteFile, const QString& localFile,
                                    qint64 size) {
    return runOperation(context_, QStringLiteral("NW"), FailureReport::errorLogOnly(), false, [&] {
        std::optional<FtpSession> session;
        fetchOne(batchSession(session), remoteFile, localFile, size);
        return true;
    });
}

FtpSession& FileRetrieval::batchSession(std::optional<FtpSession>& session) {
    if (!session) {
        const SessionLog& log = context_.log;
        session.emplace(sessionLogin(context_),
                        [&log](const QString& line) { log.LogDebug(line); });
        ++state_.connectionsOpened;
    }
    return *session;
}

void FileRetrieval::fetchOne(FtpSession& session, const QString& remoteFile,
                             const QString& localFile, qint64 size) {
    // The trace closes the session however the fetch ends.
    struct ClosingTrace {
        const SessionLog& log;
        ~ClosingTrace() {
            try {
                log.LogDebug(QStringLiteral("Closing FTP session."));
            } catch (...) {
                // A front end that fails on a trace line must not turn one failure into two.
            }
        }
    } closingTrace{context_.log};
    WaitCursor waitCursor(context_.ui);
    try {
        QDir().mkpath(QFileInfo(localFile).absolutePath());
        EventPump pump(context_.ui);
        // The commands around the fetch (the delete afterwards too) hear the Cancel as well;
        // the pump ends with this file, its step with it.
        session.setStep([&pump] { pump.pumpIfDue(); });
        const auto stepEnds = qScopeGuard([&session] { session.setStep({}); });
        // Through a temporary file: a failed or cancelled fetch leaves the older local copy as
        // it was. Only when the server's copy is deleted afterwards is ours the last one, and
        // only then is it worth waiting for the disk before going on. The listed size serves
        // the progress only: the server's file is taken as it is.
        // The first and the last report frame the file: a progress line then tells its time
        // and the bytes that arrived, however seldom the transfer reported between them.
        if (onBytes_) {
            onBytes_(0, size);
        }
        fetchIntoFile(
            session, remoteFile, localFile, context_.values.SilentOperation,
            [&](qint64 received) {
                if (onBytes_) {
                    onBytes_(received, size);
                }
            },
            context_.log);
        if (onBytes_) {
            onBytes_(QFileInfo(localFile).size(), size);
        }
        context_.log.LogDebug(QStringLiteral("Getting file ") + localFile +
                              QStringLiteral(".(Internet connection handle: ") +
                              QString::number(state_.connectionsOpened) + u')');
        if (context_.values.SilentOperation) {
            // The server's copy goes only once ours is complete; a failed delete leaves a
            // file that is fetched again next time, which loses nothing.
            runOperationStep(context_, QStringLiteral("NW"), FailureReport::errorLogOnly(), [&] {
                session.remove(remoteFile);
                context_.log.LogDebug(QStringLiteral("Deleting file ") + remoteFile);
            });
        }
    } catch (const OperationCancelled&) {
        throw;
    } catch (const SessionFailure& failure) {
        // The log line names the file: a batch logs many under one procedure name.
        throw SessionFailure(withDetail(failure.error(), remoteFile));
    }
}

}  // namespace quillbox
