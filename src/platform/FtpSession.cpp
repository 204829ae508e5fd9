#include "platform/FtpSession.h"

#include <curl/curl.h>

#include <QBuffer>
#include <QSaveFile>
#include <QUrl>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>

namespace quillbox {
namespace {

struct EasyCleanup {
    void operator()(CURL* handle) const noexcept { curl_easy_cleanup(handle); }
};
struct SlistCleanup {
    void operator()(curl_slist* list) const noexcept { curl_slist_free_all(list); }
};
struct UrlCleanup {
    void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using StringList = std::unique_ptr<curl_slist, SlistCleanup>;
using UrlHandle = std::unique_ptr<CURLU, UrlCleanup>;
struct MultiCleanup {
    void operator()(CURLM* multi) const noexcept { curl_multi_cleanup(multi); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiCleanup>;

// An easy handle inside a multi handle, taken out again when this goes out of scope.
struct Attachment {
    CURLM* multi;
    CURL* easy;
    Attachment(CURLM* m, CURL* e) : multi(m), easy(e) {}
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;
    ~Attachment() { curl_multi_remove_handle(multi, easy); }
};

// libcurl's buffers for one transfer call; large blocks keep the per-call cost low.
constexpr long kTransferBufferSize = 512 * 1024;
void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Appends to a string list; the list keeps ownership of every entry added so far.
void append(StringList& list, const QByteArray& entry) {
    curl_slist* extended = curl_slist_append(list.get(), entry.constData());
    if (extended == nullptr) {
        throw SessionFailure(makeError(errors::kOutOfMemory));
    }
    (void)list.release();
    list.reset(extended);
}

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
                       bool transferStarted)
    : SessionFailure(std::move(error)),
      curlCode_(curlCode),
      replyCode_(replyCode),
      lastReply_(std::move(lastReply)),
      transferStarted_(transferStarted) {}

void checkFtpText(const QString& text, const char* what) {
    for (const QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == QChar(0)) {
            throw SessionFailure(
                makeError(errors::kBadFileNameOrNumber,
                          QString::fromLatin1(what) +
                              QStringLiteral(" contains a line break or NUL and cannot be sent")));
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

// One operation: its URL path, the commands around it and what it moves; afterwards what
// the server said.
struct FtpSession::Request {
    QByteArray urlPath = "/";
    QStringList quote;      // before the transfer; a leading '*' lets a command fail
    QStringList postQuote;  // after a successful transfer
    bool noBody = false;
    QByteArray customRequest;
    QIODevice* source = nullptr;  // upload
    QIODevice* sink = nullptr;    // download or listing
    FtpProgress progress;

    QStringList replies;
    bool transferStarted = false;
    bool postQuoteSent = false;  // the transfer completed and the commands after it began
    bool quitSent = false;

    // Idle watch: libcurl's low-speed check averages over several seconds, so a stalled
    // transfer would only be noticed well after the idle time. Any reply line or any byte
    // moved counts as activity.
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    qint64 lastMoved = 0;
    std::exception_ptr callbackError;

    static size_t onRead(char* buffer, size_t size, size_t count, void* user) noexcept {
        auto* self = static_cast<Request*>(user);
        try {
            self->transferStarted = true;
            const qint64 got = self->source->read(buffer, qint64(size * count));
            if (got < 0) {
                throw SessionFailure(
                    makeError(errors::kDeviceIoError, self->source->errorString()));
            }
            return size_t(got);
        } catch (...) {
            self->callbackError = std::current_exception();
            return CURL_READFUNC_ABORT;
        }
    }

    static size_t onWrite(char* data, size_t size, size_t count, void* user) noexcept {
        auto* self = static_cast<Request*>(user);
        try {
            self->transferStarted = true;
            const qint64 wanted = qint64(size * count);
            if (self->sink->write(data, wanted) != wanted) {
                throw SessionFailure(makeError(errors::kDeviceIoError, self->sink->errorString()));
            }
            return size * count;
        } catch (...) {
            self->callbackError = std::current_exception();
            return CURL_WRITEFUNC_ERROR;
        }
    }

    // Sees the control connection both ways. Replies are kept until libcurl says goodbye, so
    // that the reply to QUIT never hides the one that explains a failure. Commands are not
    // kept: one of them carries the password.
    static int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) noexcept {
        auto* self = static_cast<Request*>(user);
        try {
            if (type == CURLINFO_HEADER_OUT) {
                const QByteArray command(data, qsizetype(size));
                if (command.startsWith("QUIT")) {
                    self->quitSent = true;
                } else if (!self->postQuote.isEmpty() &&
                           command.startsWith(self->postQuote.front().toUtf8())) {
                    self->postQuoteSent = true;
                }
            } else if (type == CURLINFO_HEADER_IN && !self->quitSent) {
                QString line = QString::fromUtf8(data, qsizetype(size));
                while (line.endsWith(u'\n') || line.endsWith(u'\r')) {
                    line.chop(1);
                }
                self->replies.append(line);
                self->lastActivity = std::chrono::steady_clock::now();
            }
        } catch (...) {
            // Losing a reply line only makes an error text shorter.
        }
        return 0;
    }
};

FtpSession::FtpSession(FtpLogin login) : login_(std::move(login)) {
    initialiseCurlOnce();
}

QStringList FtpSession::quoteSteps(const FtpDirectorySteps& steps) const {
    QStringList quote;
    for (const QString& path : steps.create) {
        if (path.isEmpty()) {
            continue;  // nothing to create; the server would only refuse an empty MKD
        }
        checkFtpText(path, "FTP directory");
        quote << QStringLiteral("*MKD ") + path;
    }
    if (!steps.change.isEmpty()) {
        checkFtpText(steps.change, "FTP directory");
        quote << QStringLiteral("*CWD ") + steps.change;
    }
    return quote;
}

// Drives the transfer in steps of at most 20 ms so that the caller's progress function (and
// through it the window's event pump) runs at that pace even while the server is silent, and
// a transfer that stays idle too long is abandoned without waiting for the server.
int FtpSession::runTransfer(void* easyHandle, Request& request) {
    CURL* easy = static_cast<CURL*>(easyHandle);
    MultiHandle multi(curl_multi_init());
    if (!multi) {
        throw SessionFailure(makeError(errors::kOutOfMemory));
    }
    if (curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    // Taking the handle out of the multi handle ends an unfinished transfer; it must happen
    // before either handle is cleaned up, on every path out of here.
    const Attachment attachment{multi.get(), easy};

    const auto bytesMoved = [&] {
        curl_off_t moved = 0;
        curl_easy_getinfo(
            easy, request.source != nullptr ? CURLINFO_SIZE_UPLOAD_T : CURLINFO_SIZE_DOWNLOAD_T,
            &moved);
        return qint64(moved);
    };
    request.lastActivity = std::chrono::steady_clock::now();
    int running = 1;
    while (true) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
        if (running == 0) {
            break;
        }
        const qint64 moved = bytesMoved();
        const auto now = std::chrono::steady_clock::now();
        if (moved != request.lastMoved) {
            request.lastMoved = moved;
            request.lastActivity = now;
        } else if (now - request.lastActivity > login_.idleTimeout) {
            return CURLE_OPERATION_TIMEDOUT;
        }
        if (request.progress) {
            request.progress(moved);
        }
        if (curl_multi_poll(multi.get(), nullptr, 0, 20, nullptr) != CURLM_OK) {
            return CURLE_FAILED_INIT;
        }
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
            return message->data.result;
        }
    }
    return CURLE_FAILED_INIT;
}

void FtpSession::perform(Request& request) {
    checkFtpText(login_.host, "FTP server address");
    checkFtpText(login_.user, "FTP user name");
    checkFtpText(login_.password, "FTP password");
    lastResponse_.clear();

    const auto fail = [&](CURLcode code, const QString& detail) {
        throw FtpFailure(SessionError{int(code), detail}, int(code), 0, QString(), false);
    };

    // Everything the easy handle points to is declared before it, so it outlives the handle.
    UrlHandle url(curl_url());
    StringList quote;
    for (const QString& command : request.quote) {
        append(quote, command.toUtf8());
    }
    StringList postQuote;
    for (const QString& command : request.postQuote) {
        append(postQuote, command.toUtf8());
    }
    char errorBuffer[CURL_ERROR_SIZE] = {};
    EasyHandle easy(curl_easy_init());
    if (!url || !easy) {
        throw SessionFailure(makeError(errors::kOutOfMemory));
    }
    QString host = login_.host;
    if (host.contains(u':') && !host.startsWith(u'[')) {
        host = u'[' + host + u']';
    }
    const QByteArray port = QByteArray::number(login_.port == 0 ? 21 : login_.port);
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_HOST, host.toUtf8().constData(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PORT, port.constData(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_PATH, request.urlPath.constData(), 0) != CURLUE_OK) {
        fail(CURLE_URL_MALFORMAT, QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT)) +
                                      QStringLiteral(" - FTP server address ") + login_.host);
    }

    const QByteArray user = login_.user.toUtf8();
    const QByteArray password = login_.password.toUtf8();
    CURL* h = easy.get();
    curl_easy_setopt(h, CURLOPT_CURLU, url.get());
    curl_easy_setopt(h, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(h, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // A fresh connection every time: the QUOTE directory changes and libcurl's own CWDs
    // would disagree about the current directory of a reused connection.
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl_easy_setopt(h, CURLOPT_TRANSFERTEXT, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, long(login_.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(login_.idleTimeout.count()));
    curl_easy_setopt(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(login_.idleTimeout.count()));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kTransferBufferSize);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBufferSize);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &Request::onDebug);
    curl_easy_setopt(h, CURLOPT_DEBUGDATA, &request);
    if (quote) {
        curl_easy_setopt(h, CURLOPT_QUOTE, quote.get());
    }
    if (postQuote) {
        curl_easy_setopt(h, CURLOPT_POSTQUOTE, postQuote.get());
    }
    if (request.noBody) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    }
    if (!request.customRequest.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.customRequest.constData());
    }
    if (request.source != nullptr) {
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_READFUNCTION, &Request::onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, &request);
        if (!request.source->isSequential()) {
            curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE,
                             curl_off_t(request.source->size() - request.source->pos()));
        }
    }
    if (request.sink != nullptr) {
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Request::onWrite);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &request);
    }

    CURLcode code = CURLE_OK;
    try {
        code = CURLcode(runTransfer(h, request));
    } catch (...) {
        lastResponse_ = request.replies.value(request.replies.size() - 1);
        throw;
    }
    if (code == CURLE_OPERATION_TIMEDOUT && errorBuffer[0] == '\0') {
        qstrncpy(errorBuffer,
                 QByteArray("Nothing moved for " +
                            QByteArray::number(qint64(login_.idleTimeout.count())) + " s")
                     .constData(),
                 sizeof errorBuffer);
    }
    if (!request.replies.isEmpty()) {
        lastResponse_ = request.replies.last();
    }
    if (request.callbackError) {
        std::rethrow_exception(request.callbackError);
    }
    if (code == CURLE_OK) {
        return;
    }
    bool isNumber = false;
    const int reply = lastResponse_.left(3).toInt(&isNumber);
    curl_off_t moved = 0;
    curl_easy_getinfo(
        h, request.source != nullptr ? CURLINFO_SIZE_UPLOAD_T : CURLINFO_SIZE_DOWNLOAD_T, &moved);
    QString text = QString::fromUtf8(errorBuffer);
    if (text.isEmpty()) {
        text = QString::fromUtf8(curl_easy_strerror(code));
    }
    if (!lastResponse_.isEmpty()) {
        text += QStringLiteral(" - ") + lastResponse_;
    }
    const bool refused = isNumber && reply >= 400 && reply < 600;
    throw FtpFailure(SessionError{refused ? int(reply) : int(code), text}, int(code), int(reply),
                     lastResponse_, request.transferStarted || moved > 0);
}

void FtpSession::run(const FtpDirectorySteps& steps) {
    Request request;
    request.quote = quoteSteps(steps);
    request.noBody = true;
    perform(request);
}

void FtpSession::createDirectory(const QString& path, const FtpDirectorySteps& steps) {
    checkFtpText(path, "FTP directory");
    Request request;
    request.quote = quoteSteps(steps) << QStringLiteral("MKD ") + path;
    request.noBody = true;
    perform(request);
}

void FtpSession::upload(const QString& remotePath, QIODevice& source,
                        const FtpDirectorySteps& steps, const FtpProgress& progress) {
    checkFtpText(remotePath, "FTP file name");
    Request request;
    request.quote = quoteSteps(steps);
    request.urlPath = ftpUrlPath(remotePath);
    request.source = &source;
    request.progress = progress;
    perform(request);
}

bool FtpSession::uploadAndRename(const QString& remotePath, const QString& finalName,
                                 QIODevice& source, const FtpDirectorySteps& steps,
                                 const FtpProgress& progress) {
    checkFtpText(remotePath, "FTP file name");
    checkFtpText(finalName, "FTP file name");
    Request request;
    request.quote = quoteSteps(steps);
    request.urlPath = ftpUrlPath(remotePath);
    request.source = &source;
    request.progress = progress;
    // libcurl changed into the file's directory on its way to store it.
    request.postQuote << QStringLiteral("RNFR ") + remotePath.section(u'/', -1)
                      << QStringLiteral("RNTO ") + finalName;
    try {
        perform(request);
    } catch (const FtpFailure&) {
        if (request.postQuoteSent) {
            return false;
        }
        throw;
    }
    return true;
}

void FtpSession::download(const QString& remotePath, QIODevice& sink,
                          const FtpDirectorySteps& steps, const FtpProgress& progress) {
    checkFtpText(remotePath, "FTP file name");
    Request request;
    request.quote = quoteSteps(steps);
    request.urlPath = ftpUrlPath(remotePath);
    request.sink = &sink;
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
    Request request;
    request.quote = quoteSteps(steps) << QStringLiteral("DELE ") + remotePath;
    request.noBody = true;
    perform(request);
}

void FtpSession::rename(const QString& from, const QString& to, const FtpDirectorySteps& steps) {
    checkFtpText(from, "FTP file name");
    checkFtpText(to, "FTP file name");
    Request request;
    request.quote = quoteSteps(steps)
                    << QStringLiteral("RNFR ") + from << QStringLiteral("RNTO ") + to;
    request.noBody = true;
    perform(request);
}

QString FtpSession::currentDirectory(const FtpDirectorySteps& steps) {
    Request request;
    request.quote = quoteSteps(steps) << QStringLiteral("PWD");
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

namespace {

// Replies by which a server says it does not know a command at all.
bool commandNotUnderstood(int replyCode) {
    return replyCode == 500 || replyCode == 501 || replyCode == 502 || replyCode == 504;
}

void splitListing(FtpListing& listing) {
    for (QString line : QString::fromUtf8(listing.raw).split(u'\n')) {
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            listing.lines << line;
        }
    }
}

}  // namespace

FtpListing FtpSession::list(const FtpDirectorySteps& steps) {
    const QStringList quote = quoteSteps(steps);
    FtpListing listing;
    QBuffer buffer(&listing.raw);

    // Asking FEAT on a login of its own would nearly double the cost of a listing. MLSD is
    // tried instead: a server without it refuses the command as unknown, and the directory
    // is listed again with LIST (remembered for the rest of this FtpSession).
    if (mlsdOffered_ != 0) {
        Request request;
        request.quote = quote;
        buffer.open(QIODevice::WriteOnly);
        request.sink = &buffer;
        request.customRequest = "MLSD";
        try {
            perform(request);
            buffer.close();
            mlsdOffered_ = 1;
            listing.machineReadable = true;
            splitListing(listing);
            return listing;
        } catch (const FtpFailure& failure) {
            buffer.close();
            if (!commandNotUnderstood(failure.replyCode())) {
                throw;
            }
            mlsdOffered_ = 0;
            listing.raw.clear();
        }
    }

    Request request;
    request.quote = quote;
    buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    request.sink = &buffer;
    request.customRequest = "LIST";
    perform(request);
    buffer.close();
    splitListing(listing);
    return listing;
}

}  // namespace quillbox
