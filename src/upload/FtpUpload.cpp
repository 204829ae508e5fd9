#include "upload/FtpUpload.h"

#include <QFile>
#include <algorithm>
#include <limits>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "core/RemoteLayout.h"
#include "platform/FtpSession.h"
#include "upload/AddressBook.h"
#include "upload/DownloadMessage.h"

namespace quillbox {
namespace {

const QString kProcedure = QStringLiteral("SendFile");

// How long the server is given to take away a partial package after a cancel or a failure.
// The person waits for the window meanwhile; a server that went silent keeps the file under
// its temporary name, which no receiver takes for a package.
constexpr std::chrono::milliseconds kTidyDeadline{700};

qint32 saturated(qint64 value) {
    return qint32(std::min<qint64>(value, std::numeric_limits<qint32>::max()));
}

// The progress the window shows: the package counted in 100-byte blocks, an event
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
    return runOperation(context_, kProcedure, FailureReport::generalBoxOnly(), qint32(-1),
                        [this] { return send(); });
}

qint32 FtpUpload::send() {
    const SessionLog& log = context_.log;
    askFtpLogin(context_);

    FtpSession ftp(sessionLogin(context_), [&log](const QString& line) { log.LogDebug(line); });
    // Every command, not only the transfer, lets the window in and hears its Cancel.
    EventPump pump(context_.ui);
    ftp.setStep([&pump] { pump.pumpIfDue(); });
    if (!logIn(ftp)) {
        discardPackage(packagePath());
        return -1;
    }
    const FtpDirectorySteps steps = uploadDirectories();

    // The package is opened before the server is asked to store anything, so a missing
    // package leaves no empty file behind.
    QFile package(packagePath());
    if (!package.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        throw SessionFailure(
            makeError(package.exists() ? errors::kPermissionDenied : errors::kFileNotFound,
                      package.fileName()));
    }

    // A failed transfer tells nobody, but leaves the person's "Show download info" as it
    // is: the settings dialog would otherwise store the failure's side effect.
    const qint32 result = transfer(ftp, package, steps) ? 0 : -1;
    package.close();
    discardPackage(package.fileName());
    if (result == 0) {
        notifyReceiver();
    }
    return result;
}

QString FtpUpload::packagePath() const {
    return context_.paths.file(context_.values.FileNameToSend + QStringLiteral(".zip"));
}

bool FtpUpload::logIn(FtpSession& ftp) {
    // Each FTP operation opens its own connection, so there is no handle number to show; the
    // server's address says more in the log anyway.
    const QString endpoint = ftp.login().host + u':' + QString::number(ftp.login().port);
    context_.log.LogDebug(QStringLiteral("Internet connection open (") + endpoint + u')');
    try {
        // Before the address book: a wrong password is mended first, and nobody is chosen
        // as recipient of a package that cannot go anywhere.
        logInAsking(ftp, context_);
    } catch (const FtpFailure& failure) {
        // A refused login has had its box already; it goes to the error log only.
        reportFailure(context_, kProcedure,
                      failure.replyCode() == 530
                          ? FailureReport::errorLogOnly()
                          : FailureReport::ftpBox(QStringLiteral("FtpOpenFile")),
                      failure.error());
        return false;
    }
    context_.log.LogDebug(QStringLiteral("Server connected (") + endpoint + u')');
    return true;
}

void FtpUpload::discardPackage(const QString& localPath) {
    context_.log.LogDebug(QStringLiteral("Closing FTP session."));
    // A package that never was (the login failed before it was looked for) is no failure.
    if (QFile::exists(localPath) && !QFile::remove(localPath)) {
        throw SessionFailure(makeError(errors::kPermissionDenied, localPath));
    }
    context_.log.LogDebug(QStringLiteral("Removing temporary file(s)."));
    if (hooks_.clearPackageList) {
        hooks_.clearPackageList();
    }
}

FtpDirectorySteps FtpUpload::uploadDirectories() {
    SessionSettings& settings = context_.settings;
    const QString& uploadDir = context_.values.FTPUploadDir;
    QStringList create;
    if (settings.ShowAddressBook) {
        const AddressBook book(context_.paths.addressBook());
        const std::optional<QString> chosen = context_.ui.chooseRecipient(book.open());
        if (!chosen || chosen->trimmed().isEmpty()) {
            // Without a recipient the package would land in the sender's own folder and be
            // reported as sent to nobody; the book closed without one stops the send.
            if (context_.ui.cancelRequested()) {
                throw OperationCancelled();
            }
            throw SessionFailure(
                makeError(errors::kInvalidProcedureCall,
                          errorDetail(QT_TRANSLATE_NOOP(
                              "SessionError",
                              "no recipient was chosen in the address book; nothing was sent"))));
        }
        book.confirm(*chosen);
        settings.Receipient = *chosen;
        settings.RecipientDirPath = UserIDToDirName(settings.Receipient);
        create << uploadDir + u'/' + settings.RecipientDirPath;
        settings.RecipientDirPath =
            UserIDToDirName(settings.Receipient) + u'/' + UserIDToDirName(settings.UserID);
    } else {
        settings.RecipientDirPath.clear();
    }
    const QString directory = settings.RecipientDirPath.isEmpty()
                                  ? uploadDir
                                  : uploadDir + u'/' + settings.RecipientDirPath;
    create << directory;
    return {create, directory};
}

bool FtpUpload::transfer(FtpSession& ftp, QFile& package, const FtpDirectorySteps& steps) {
    const QString finalName = context_.values.FileNameToSend + QStringLiteral(".zip");
    const QString partName = finalName + QStringLiteral(".part");
    const qint64 length = package.size();
    BlockProgress progress(length, context_.events);

    const std::optional<bool> renamed = store(ftp, partName, steps, [&] {
        return ftp.uploadAndRename(partName, finalName, package, steps,
                                   [&](qint64 sent) { progress.advanceTo(sent); });
    });
    if (!renamed) {
        return false;
    }
    progress.finish();

    if (!*renamed) {
        context_.log.LogDebug(QStringLiteral("Server refused renaming ") + partName +
                              QStringLiteral(" (") + ftp.lastResponse() +
                              QStringLiteral("); sending the file again under its final name."));
        // Later connections only go back into the directory; it exists (or never will).
        const FtpDirectorySteps inDirectory{{}, steps.change};
        if (!package.seek(0)) {
            throw SessionFailure(makeError(errors::kDeviceIoError, package.fileName()));
        }
        const bool sent = store(ftp, finalName, inDirectory, [&] {
                              ftp.upload(finalName, package, inDirectory);
                              return true;
                          }).has_value();
        // Sent or not, the temporary copy goes: a failed send must not leave a whole package
        // under a name that a later look at the folder could take for a delivery.
        try {
            ftp.remove(partName, inDirectory);
        } catch (const SessionFailure&) {
            // A server that refuses renaming may refuse deleting too.
        }
        if (!sent) {
            return false;
        }
    }
    context_.log.LogDebug(QStringLiteral("Sent file of ") + QString::number(length) +
                          QStringLiteral(" bytes"));
    return true;
}

std::optional<bool> FtpUpload::store(FtpSession& ftp, const QString& name,
                                     const FtpDirectorySteps& steps,
                                     const std::function<bool()>& upload) {
    // Whatever arrived of a failed or cancelled upload must not stay behind as if it were a
    // package.
    const auto removePartial = [&] {
        try {
            const FtpDeadline deadline(ftp, kTidyDeadline, [this] { context_.ui.processEvents(); });
            ftp.remove(name, FtpDirectorySteps{{}, steps.change});
        } catch (const SessionFailure&) {
            // The server may be gone; the partial file then stays under its temporary name.
        }
    };
    try {
        return upload();
    } catch (const FtpFailure& failure) {
        // A folder the server would not enter fails the upload before anything was stored:
        // storing into the login folder instead would report a package as sent that its
        // recipient never finds.
        const bool folderRefused = !failure.refusedDirectory().isEmpty();
        reportFailure(
            context_, kProcedure,
            FailureReport::ftpBox(folderRefused ? QStringLiteral("FtpSetCurrentDirectory")
                                  : failure.transferStarted() ? QStringLiteral("InternetWriteFile")
                                                              : QStringLiteral("FtpOpenFile")),
            failure.error());
        if (!folderRefused) {
            removePartial();
        }
        return std::nullopt;
    } catch (...) {
        // Cancelled, the package could not be read, or the window failed: the operation's
        // boundary reports it, but the server is tidied first.
        removePartial();
        throw;
    }
}

void FtpUpload::notifyReceiver() {
    SessionSettings& settings = context_.settings;
    if (!settings.ShowDownloadInfo) {
        return;
    }
    const DownloadMessageParts shown = composeMessage();
    if (settings.AutoMail) {
        context_.log.LogDebug(QStringLiteral("Attempting to open Email client window."));
        // Composed again for the mail: the labels are read anew.
        const DownloadMessageParts parts = downloadMessageParts(context_);
        if (hooks_.lastDownloadMessage != nullptr) {
            *hooks_.lastDownloadMessage = FormatDownloadMsg(parts);
        }
        context_.ui.openMailClient(mailtoUrl(settings.Receipient, context_.values.MessageSubject,
                                             downloadMessagePlainText(parts)));
        return;
    }
    // The person reads and copies the message: real line breaks and spaces, not the escapes
    // the composed message carries.
    context_.ui.showDownloadInfo(downloadMessagePlainText(shown));
}

DownloadMessageParts FtpUpload::composeMessage() {
    DownloadMessageParts parts = downloadMessageParts(context_);
    if (hooks_.lastDownloadMessage != nullptr) {
        *hooks_.lastDownloadMessage = FormatDownloadMsg(parts);
    }
    return parts;
}

}  // namespace quillbox
