#include "upload/FtpUpload.h"

#include <QFile>
#include <algorithm>
#include <limits>
#include <new>

#include "core/EventPump.h"
#include "core/RemoteLayout.h"
#include "platform/FtpSession.h"
#include "upload/AddressBook.h"
#include "upload/DownloadMessage.h"

namespace quillbox {
namespace {

const QString kProcedure = QStringLiteral("SendFile");
// Number for failures that carry no number of their own ("Internal error" of old).
constexpr int kUnexpectedError = 51;

qint32 saturated(qint64 value) {
    return qint32(std::min<qint64>(value, std::numeric_limits<qint32>::max()));
}

// The progress the window has always seen: the package counted in 100-byte blocks, an event
// after every 100th full block and one after the last partial block, whatever sizes the
// real transfer moves.
class BlockProgress {
  public:
    BlockProgress(qint64 total, SessionEvents& events)
        : total_(total), fullBlockBytes_(total / 100 * 100), events_(events) {}

    // `sent`: bytes the server has taken so far.
    void advanceTo(qint64 sent) {
        const qint64 reached = std::min(sent, fullBlockBytes_);
        while (next_ <= reached) {
            events_.raiseSendProgress(saturated(next_), saturated(total_));
            next_ += 10000;
        }
    }

    // After the whole package arrived.
    void finish() {
        advanceTo(total_);
        if (total_ % 100 != 0) {
            events_.raiseSendProgress(saturated(total_), saturated(total_));
        }
    }

  private:
    qint64 total_;
    qint64 fullBlockBytes_;
    qint64 next_ = 10000;
    SessionEvents& events_;
};

}  // namespace

FtpUpload::FtpUpload(SessionContext context, Hooks hooks)
    : context_(context), hooks_(std::move(hooks)) {}

qint32 FtpUpload::SendFile() {
    SessionValues& values = context_.values;
    SessionSettings& settings = context_.settings;
    const SessionLog& log = context_.log;
    try {
        askFtpLogin(context_);

        const FtpLogin login = sessionLogin(context_);
        FtpSession ftp(login);
        // Each FTP operation below opens its own connection, so there is no handle number to
        // show; the server's address says more in the log anyway.
        const QString endpoint = login.host + u':' + QString::number(login.port);
        log.LogDebug(QStringLiteral("Internet connection open (") + endpoint + u')');
        log.LogDebug(QStringLiteral("Server connected (") + endpoint + u')');

        QStringList create;
        if (settings.ShowAddressBook) {
            const AddressBook book(context_.paths.addressBook());
            const std::optional<QString> chosen = context_.ui.chooseRecipient(book.open());
            if (chosen) {
                book.confirm(*chosen);
            }
            settings.Receipient = chosen.value_or(QString());
            settings.RecipientDirPath = UserIDToDirName(settings.Receipient);
            create << values.FTPUploadDir + u'/' + settings.RecipientDirPath;
            settings.RecipientDirPath =
                UserIDToDirName(settings.Receipient) + u'/' + UserIDToDirName(settings.UserID);
        } else {
            settings.RecipientDirPath.clear();
        }
        const QString directory = settings.RecipientDirPath.isEmpty()
                                      ? values.FTPUploadDir
                                      : values.FTPUploadDir + u'/' + settings.RecipientDirPath;
        create << directory;

        // The package is opened before the server is asked to store anything, so a missing
        // package leaves no empty file behind.
        const QString localPath =
            context_.paths.file(values.FileNameToSend + QStringLiteral(".zip"));
        QFile package(localPath);
        if (!package.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            throw SessionFailure(makeError(
                package.exists() ? errors::kPermissionDenied : errors::kFileNotFound, localPath));
        }

        qint32 result = 0;
        if (!transfer(ftp, package, {create, directory})) {
            // No download message after a failed transfer, now or later in this run.
            settings.ShowDownloadInfo = false;
            result = -1;
        }

        package.close();
        log.LogDebug(QStringLiteral("Closing FTP session."));
        if (!QFile::remove(localPath)) {
            throw SessionFailure(makeError(errors::kPermissionDenied, localPath));
        }
        log.LogDebug(QStringLiteral("Removing temporary file(s)."));
        if (hooks_.clearPackageList) {
            hooks_.clearPackageList();
        }
        notifyReceiver();
        return result;
    } catch (const OperationCancelled&) {
        // The person's own choice: the trace says so, no error box.
        context_.log.LogDebug(errorDescription(errors::kCancelled));
    } catch (const SessionFailure& failure) {
        showGeneralError(context_.ui, failure.error().number, failure.error().description,
                         kProcedure);
    } catch (const std::bad_alloc&) {
        const SessionError error = makeError(errors::kOutOfMemory);
        showGeneralError(context_.ui, error.number, error.description, kProcedure);
    } catch (const std::exception& failure) {
        // Not one of ours: a library or the front end threw. Still one box, still -1.
        const SessionError error =
            makeError(kUnexpectedError, QString::fromLocal8Bit(failure.what()));
        showGeneralError(context_.ui, error.number, error.description, kProcedure);
    }
    return -1;
}

bool FtpUpload::transfer(FtpSession& ftp, QFile& package, const FtpDirectorySteps& steps) {
    const SessionLog& log = context_.log;
    const QString finalName = context_.values.FileNameToSend + QStringLiteral(".zip");
    const QString partName = finalName + QStringLiteral(".part");
    // Later connections only go back into the directory; it exists (or never will).
    const FtpDirectorySteps inDirectory{{}, steps.change};
    const qint64 length = package.size();
    EventPump pump(context_.ui);
    BlockProgress progress(length, context_.events);

    // Whatever arrived of a failed upload must not stay behind as if it were a package.
    const auto removePartial = [&](const QString& name) {
        try {
            ftp.remove(name, inDirectory);
        } catch (const SessionFailure&) {
            // The server may be gone; the partial file then stays under its temporary name.
        }
    };
    enum class Outcome { Stored, StoredNotRenamed, Failed };
    // Stores the package under `name`, and renames it to `renameTo` on the same connection
    // when that is given.
    const auto upload = [&](const QString& name, const QString& renameTo,
                            const FtpDirectorySteps& where, const FtpProgress& onProgress) {
        try {
            if (renameTo.isEmpty()) {
                ftp.upload(name, package, where, onProgress);
                return Outcome::Stored;
            }
            return ftp.uploadAndRename(name, renameTo, package, where, onProgress)
                       ? Outcome::Stored
                       : Outcome::StoredNotRenamed;
        } catch (const FtpFailure& failure) {
            ShowFTPError(context_.ui, failure.error().number,
                         failure.transferStarted() ? QStringLiteral("InternetWriteFile")
                                                   : QStringLiteral("FtpOpenFile"),
                         failure.libraryText());
            removePartial(name);
            return Outcome::Failed;
        } catch (...) {
            // The package could not be read, or the window failed: the general error path
            // reports it, but the server is tidied first.
            removePartial(name);
            throw;
        }
    };

    const Outcome outcome = upload(partName, finalName, steps, [&](qint64 sent) {
        progress.advanceTo(sent);
        pump.pumpIfDue();
    });
    if (outcome == Outcome::Failed) {
        return false;
    }
    progress.finish();

    if (outcome == Outcome::StoredNotRenamed) {
        log.LogDebug(QStringLiteral("Server refused renaming ") + partName + QStringLiteral(" (") +
                     ftp.lastResponse() +
                     QStringLiteral("); sending the file again under its final name."));
        if (!package.seek(0)) {
            throw SessionFailure(makeError(errors::kDeviceIoError, package.fileName()));
        }
        if (upload(finalName, QString(), inDirectory, [&](qint64) { pump.pumpIfDue(); }) ==
            Outcome::Failed) {
            return false;
        }
        try {
            ftp.remove(partName, inDirectory);
        } catch (const SessionFailure&) {
            // A server that refuses renaming may refuse deleting too; the copy is complete.
        }
    }
    log.LogDebug(QStringLiteral("Sent file of ") + QString::number(length) +
                 QStringLiteral(" bytes"));
    return true;
}

void FtpUpload::notifyReceiver() {
    SessionSettings& settings = context_.settings;
    if (!settings.ShowDownloadInfo) {
        return;
    }
    const QString message = composeMessage();
    if (settings.AutoMail) {
        context_.log.LogDebug(QStringLiteral("Attempting to open Email client window."));
        // Composed again, as the mail has always been: the labels are read anew.
        const DownloadMessageParts parts = downloadMessageParts(context_);
        if (hooks_.lastDownloadMessage != nullptr) {
            *hooks_.lastDownloadMessage = FormatDownloadMsg(parts);
        }
        context_.ui.openMailClient(mailtoUrl(settings.Receipient, context_.values.MessageSubject,
                                             downloadMessagePlainText(parts)));
        return;
    }
    context_.ui.showDownloadInfo(message);
}

QString FtpUpload::composeMessage() {
    const QString message = FormatDownloadMsg(downloadMessageParts(context_));
    if (hooks_.lastDownloadMessage != nullptr) {
        *hooks_.lastDownloadMessage = message;
    }
    return message;
}

}  // namespace quillbox
