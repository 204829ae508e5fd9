#include "platform/FtpSession.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "platform/FtpRequest.h"
#include "platform/FtpTls.h"
#include "platform/SftpRequest.h"

namespace quillbox {
namespace {

QString firstQuoted(const QString& line) {
    // PWD reply: 257 "dir" comment; a quote inside the name is doubled.
    const qsizetype open = line.indexOf(u'"');
    if (open < 0) {
        return {};
    }
    QString name;
    for (qsizetype i = open + 1; i < line.size(); ++i) {
        if (line.at(i) == u'"') {
            if (i + 1 < line.size() && line.at(i + 1) == u'"') {
                name += u'"';
                ++i;
                continue;
            }
            return name;
        }
        name += line.at(i);
    }
    return {};
}

}  // namespace

FtpFailure::FtpFailure(SessionError error, int curlCode, int replyCode, QString lastReply,
                       bool transferStarted, QString refusedDirectory)
    : SessionFailure(std::move(error)),
      curlCode_(curlCode),
      replyCode_(replyCode),
      lastReply_(std::move(lastReply)),
      transferStarted_(transferStarted),
      refusedDirectory_(std::move(refusedDirectory)) {
    // Callers hand in the code a person is shown (the server's refusal, else libcurl's code) as
    // the number; it is filed here as the library's code, next to ours.
    SessionError& filed = mutableError();
    if (filed.origin == ErrorOrigin::Program && !filed.cancelled) {
        filed.origin =
            replyCode != 0 && filed.number == replyCode ? ErrorOrigin::FtpReply : ErrorOrigin::Curl;
        filed.libraryCode = filed.number;
        constexpr int kCurlOutOfMemory = 27;  // CURLE_OUT_OF_MEMORY
        filed.number = filed.origin == ErrorOrigin::Curl && filed.libraryCode == kCurlOutOfMemory
                           ? errors::kOutOfMemory
                           : errors::kDeviceIoError;
    }
}

void checkFtpText(const QString& text, const char* what) {
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar(0)) {
            throw SessionFailure(makeError(
                errors::kBadFileNameOrNumber,
                errorDetail(QT_TRANSLATE_NOOP("SessionError",
                                              "%1 contains a line break or NUL and cannot be sent"),
                            {QString::fromLatin1(what)})));
        }
    }
}

QByteArray ftpUrlPath(const QString& path) {
    QByteArray out("/");
    QString rest = path;
    if (rest.startsWith(u'/')) {
        out += "%2F";
        rest.remove(0, 1);
    }
    const QStringList segments = rest.split(u'/');
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0) {
            out += '/';
        }
        out += QUrl::toPercentEncoding(segments.at(i));
    }
    return out;
}

FtpSession::FtpSession(FtpLogin login, FtpTrace trace)
    : login_(std::move(login)),
      trace_(std::move(trace)),
      trust_(std::make_unique<FtpServerTrust>(login_)),
      // SFTP lists a folder one way only: its "ls -l" lines, read as a LIST.
      mlsdOffered_(login_.transport == Transport::Sftp ? 0 : -1) {}

FtpSession::~FtpSession() = default;
FtpSession::FtpSession(FtpSession&&) noexcept = default;
FtpSession& FtpSession::operator=(FtpSession&&) noexcept = default;

void FtpSession::setCredentials(const QString& user, const QString& password) {
    login_.user = user;
    login_.password = password;
}

void withLoginOffers(FtpSession& session, const SessionContext& context,
                     const std::function<void()>& operation) {
    for (int offered = 0;; ++offered) {
        try {
            operation();
            return;
        } catch (const FtpFailure& failure) {
            if (failure.replyCode() != 530) {
                throw;
            }
            if (offered == kLoginOffers || !askFtpLoginAgain(context)) {
                context.ui.showMessage(ftpLoginRefusedText(context, failure.lastReply()), QString(),
                                       MessageIcon::Exclamation, MessageButtons::Ok);
                throw;
            }
            session.setCredentials(context.values.UserName, context.values.UserPass);
        }
    }
}

void logInAsking(FtpSession& session, const SessionContext& context) {
    withLoginOffers(session, context, [&session] { session.run({}); });
}

FtpRequest FtpSession::stepsRequest(const FtpDirectorySteps& steps) const {
    FtpRequest request;
    for (const QString& path : steps.create) {
        if (path.isEmpty()) {
            continue;  // nothing to create; the server would only refuse an empty MKD
        }
        checkFtpText(path, "FTP directory");
        request.quote << QStringLiteral("*MKD ") + path;
    }
    if (!steps.change.isEmpty()) {
        checkFtpText(steps.change, "FTP directory");
        request.quote << QStringLiteral("CWD ") + steps.change;
        request.changeDirectory = steps.change;
    }
    return request;
}

void FtpSession::perform(FtpRequest& request) {
    if (step_) {
        // Commands have no progress of their own, yet a silent server must not hold the
        // window: the session's step runs at every turn of every request.
        request.progress = [inner = std::move(request.progress), this](qint64 moved) {
            if (inner) {
                inner(moved);
            }
            step_();
        };
    }
    if (login_.transport == Transport::Sftp) {
        if (!sftpConnections_) {
            sftpConnections_ = std::make_unique<SftpConnections>();
        }
        performSftpRequest(login_, *sftpConnections_, request, lastResponse_);
        return;
    }
    performFtpRequest(login_, *trust_, request, lastResponse_);
}

FtpDeadline::FtpDeadline(FtpSession& session, std::chrono::milliseconds deadline,
                         std::function<void()> events)
    : session_(session), saved_(session.step()) {
    QElapsedTimer clock;
    clock.start();
    session_.setStep([clock, deadline, events = std::move(events)] {
        if (events) {
            events();
        }
        if (clock.elapsed() > deadline.count()) {
            throw FtpFailure(
                SessionError{int(CURLE_OPERATION_TIMEDOUT), QStringLiteral("No answer within ") +
                                                                QString::number(deadline.count()) +
                                                                QStringLiteral(" ms; given up")},
                int(CURLE_OPERATION_TIMEDOUT), 0, QString(), false);
        }
    });
}

FtpDeadline::~FtpDeadline() {
    session_.setStep(std::move(saved_));
}

FtpRequest FtpSession::transferRequest(const QString& remotePath,
                                       const FtpDirectorySteps& steps) const {
    checkFtpText(remotePath, "FTP file name");
    FtpRequest request = stepsRequest(steps);
    request.urlPath = ftpUrlPath(remotePath);
    return request;
}

void FtpSession::run(const FtpDirectorySteps& steps) {
    FtpRequest request = stepsRequest(steps);
    request.noBody = true;
    perform(request);
}

void FtpSession::createDirectory(const QString& path, const FtpDirectorySteps& steps) {
    checkFtpText(path, "FTP directory");
    FtpRequest request = stepsRequest(steps);
    request.quote << QStringLiteral("MKD ") + path;
    request.noBody = true;
    perform(request);
}

void FtpSession::upload(const QString& remotePath, QIODevice& source,
                        const FtpDirectorySteps& steps, const FtpProgress& progress) {
    FtpRequest request = transferRequest(remotePath, steps);
    request.source = &source;
    request.progress = progress;
    perform(request);
}

void FtpSession::downloadToFile(const QString& remotePath, const QString& localPath,
                                const FtpDirectorySteps& steps, const FtpProgress& progress) {
    QSaveFile file(localPath);
    if (!file.open(QIODevice::WriteOnly)) {
        throw SessionFailure(makeError(errors::kPathFileAccessError, localPath));
    }
    // An exception leaves QSaveFile uncommitted: its destructor drops the temporary file.
    download(remotePath, file, steps, progress);
    if (!file.commit()) {
        throw SessionFailure(makeError(errors::kPathFileAccessError, localPath));
    }
}

void FtpSession::remove(const QString& remotePath, const FtpDirectorySteps& steps) {
    checkFtpText(remotePath, "FTP file name");
    FtpRequest request = stepsRequest(steps);
    request.quote << QStringLiteral("DELE ") + remotePath;
    request.noBody = true;
    perform(request);
}

void FtpSession::rename(const QString& from, const QString& to, const FtpDirectorySteps& steps) {
    checkFtpText(from, "FTP file name");
    checkFtpText(to, "FTP file name");
    FtpRequest request = stepsRequest(steps);
    request.quote << QStringLiteral("RNFR ") + from << QStringLiteral("RNTO ") + to;
    request.noBody = true;
    perform(request);
}

QString FtpSession::currentDirectory(const FtpDirectorySteps& steps) {
    FtpRequest request = stepsRequest(steps);
    request.quote << QStringLiteral("PWD");
    request.noBody = true;
    perform(request);
    // The last 257 reply answers our PWD (libcurl's own PWD after login comes earlier).
    for (qsizetype i = request.replies.size() - 1; i >= 0; --i) {
        if (request.replies.at(i).startsWith(QStringLiteral("257"))) {
            return firstQuoted(request.replies.at(i));
        }
    }
    return {};
}

QStringList FtpListing::lines() const {
    QStringList result;
    for (QString line : QString::fromUtf8(raw).split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            result << line;
        }
    }
    return result;
}

namespace {

// Collects a listing and refuses to grow past the limits; the transfer then fails as with a
// full disk, and overflow() tells the two apart.
class ListingSink : public QIODevice {
  public:
    explicit ListingSink(QByteArray& raw) : raw_(raw) {}

    bool isSequential() const override { return true; }
    // Empties the listing for another attempt.
    void restart() {
        raw_.clear();
        lines_ = 0;
    }
    // The limit the listing ran into, as the person reads it; empty while within them.
    const QString& overflow() const { return overflow_; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (qint64(raw_.size()) + size > kListingBytesMost) {
            return refuse(QString::number(kListingBytesMost / (1024 * 1024)) +
                          QStringLiteral(" MB"));
        }
        lines_ += std::count(data, data + size, '\n');
        if (lines_ > kListingLinesMost) {
            return refuse(QString::number(kListingLinesMost) + QStringLiteral(" entries"));
        }
        raw_.append(data, size);
        return size;
    }

  private:
    qint64 refuse(const QString& limit) {
        overflow_ = limit;
        setErrorString(QStringLiteral("listing longer than ") + limit);
        return -1;
    }

    QByteArray& raw_;
    qint64 lines_ = 0;
    QString overflow_;
};

}  // namespace

FtpListing FtpSession::list(const FtpDirectorySteps& steps) {
    FtpListing listing;
    ListingSink sink(listing.raw);
    sink.open(QIODevice::WriteOnly);
    const auto listWith = [&](const QByteArray& command) {
        FtpRequest request = stepsRequest(steps);
        request.sink = &sink;
        request.customRequest = command;
        try {
            perform(request);
        } catch (const FtpFailure&) {
            throw;
        } catch (const SessionFailure&) {
            if (sink.overflow().isEmpty()) {
                throw;
            }
            const QString folder =
                steps.change.isEmpty() ? QStringLiteral("the login folder") : steps.change;
            throw SessionFailure(makeError(
                errors::kOverflow,
                errorDetail(
                    QT_TRANSLATE_NOOP("SessionError",
                                      "the server's listing of %1 went past %2 and was stopped"),
                    {folder, sink.overflow()})));
        }
    };

    // Asking FEAT on a login of its own would nearly double the cost of a listing. MLSD is
    // tried instead: a server without it refuses the command as unknown, and the directory
    // is listed again with LIST (remembered for the rest of this FtpSession).
    if (mlsdOffered_ != 0) {
        try {
            listWith("MLSD");
            mlsdOffered_ = 1;
            listing.machineReadable = true;
            return listing;
        } catch (const FtpFailure& failure) {
            if (!failure.refusedDirectory().isEmpty()) {
                throw;
            }
            if (commandNotUnderstood(failure.replyCode())) {
                mlsdOffered_ = 0;
            } else if (failure.replyCode() != 550) {
                throw;
            }
            // 550 in a folder the server let us into: MLSD is denied here, not the folder;
            // another folder may allow it, so nothing is remembered.
            sink.restart();
        }
    }

    listWith("LIST");
    return listing;
}

}  // namespace quillbox
