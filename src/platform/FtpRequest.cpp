#include "platform/FtpRequest.h"

#include <QScopeGuard>
#include <algorithm>

#include "core/ProcessHardening.h"
#include "platform/CurlTransfer.h"
#include "platform/FtpTls.h"

namespace quillbox {
namespace {

// libcurl's buffers for one transfer call; large blocks keep the per-call cost low.
constexpr long kTransferBufferSize = 512 * 1024;

std::optional<qint64> sizeIn(const QString& reply) {
    if (!reply.startsWith(QStringLiteral("213 "))) {
        return std::nullopt;
    }
    bool ok = false;
    const qint64 size = reply.mid(4).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(size) : std::nullopt;
}

[[noreturn]] void failMalformed(const FtpLogin& login) {
    throw FtpFailure(SessionError{int(CURLE_URL_MALFORMAT),
                                  QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT)) +
                                      QStringLiteral(" - FTP server address ") + login.host},
                     int(CURLE_URL_MALFORMAT), 0, QString(), false);
}

curl::UrlHandle ftpUrl(const FtpLogin& login, const QByteArray& urlPath) {
    curl::UrlHandle url =
        curl::serverUrl("ftp", login.host, login.port == 0 ? 21 : login.port, urlPath);
    if (!url) {
        failMalformed(login);
    }
    return url;
}

// What the debug callback needs of one request. Declared before the transfer whose handle
// points to it, so it outlives the handle's last words.
struct Watch {
    FtpRequest& request;
    curl::Transfer* transfer = nullptr;
};

// Sees the control connection both ways. Replies are kept until libcurl says goodbye, so that
// the reply to QUIT never hides the one that explains a failure. Commands are not kept: one
// of them carries the password.
int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) noexcept {
    auto* watch = static_cast<Watch*>(user);
    FtpRequest& request = watch->request;
    try {
        if (type == CURLINFO_HEADER_OUT) {
            QByteArray command(data, qsizetype(size));
            while (command.endsWith('\n') || command.endsWith('\r')) {
                command.chop(1);
            }
            if (command.startsWith("QUIT")) {
                request.quitSent = true;
            } else {
                request.changeSentLast =
                    !request.changeDirectory.isEmpty() &&
                    command == QByteArray("CWD ") + request.changeDirectory.toUtf8();
                if (!request.postQuote.isEmpty() &&
                    command.startsWith(request.postQuote.front().toUtf8())) {
                    request.postQuoteSent = true;
                }
            }
        } else if (type == CURLINFO_HEADER_IN && !request.quitSent) {
            QString line = QString::fromUtf8(data, qsizetype(size));
            while (line.endsWith(u'\n') || line.endsWith(u'\r')) {
                line.chop(1);
            }
            request.replies.append(line);
            if (watch->transfer != nullptr) {
                watch->transfer->markActive();
            }
        }
    } catch (...) {
        // Losing a reply line only makes an error text shorter.
    }
    return 0;
}

void configureConnection(CURL* h, const FtpLogin& login) {
    // A fresh connection every time: the QUOTE directory changes and libcurl's own CWDs
    // would disagree about the current directory of a reused connection.
    curl::setOption(h, CURLOPT_FRESH_CONNECT, 1L);
    curl::setOption(h, CURLOPT_FORBID_REUSE, 1L);
    curl::setOption(h, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    curl::setOption(h, CURLOPT_TRANSFERTEXT, 0L);
    curl::setOption(h, CURLOPT_CONNECTTIMEOUT, long(login.connectTimeout.count()));
    curl::setOption(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl::setOption(h, CURLOPT_LOW_SPEED_TIME, long(login.idleTimeout.count()));
    curl::setOption(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(login.idleTimeout.count()));
    curl::setOption(h, CURLOPT_BUFFERSIZE, kTransferBufferSize);
    curl::setOption(h, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBufferSize);
}

void configureRequest(curl::Transfer& transfer, FtpRequest& request) {
    CURL* h = transfer.easy();
    if (request.noBody) {
        curl::setOption(h, CURLOPT_NOBODY, 1L);
    }
    if (!request.customRequest.isEmpty()) {
        curl::setOption(h, CURLOPT_CUSTOMREQUEST, request.customRequest.constData());
    }
    if (request.source != nullptr) {
        transfer.setSource(*request.source);
    }
    if (request.sink != nullptr) {
        transfer.setSink(*request.sink);
        transfer.setSinkGuard(request.sinkGuard);
    }
    if (request.resumeFrom != 0) {
        curl::setOption(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(request.resumeFrom));
    }
    if (request.readToTheEnd) {
        // libcurl then neither asks SIZE itself nor cuts the file off at the size announced.
        curl::setOption(h, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    }
}

// One conversion of a failed request into our error value: the server's reply code when the
// server refused something (4xx/5xx), else libcurl's code; libcurl's text (or ours, where it
// says more) followed by the server's last reply line.
FtpFailure failureOf(CURLcode code, QString text, const FtpRequest& request,
                     const QString& lastResponse, bool dataMoved) {
    bool isNumber = false;
    const int reply = lastResponse.left(3).toInt(&isNumber);
    const bool refused = isNumber && reply >= 400 && reply < 600;
    // The server answered our CWD with a refusal: libcurl only knows that "a quote command"
    // failed, the person needs to know which folder.
    const bool folderRefused = code == CURLE_QUOTE_ERROR && refused && request.changeSentLast;
    if (folderRefused) {
        text = QStringLiteral("The server refused to change into the folder ") +
               request.changeDirectory;
    }
    if (!lastResponse.isEmpty()) {
        text += QStringLiteral(" - ") + lastResponse;
    }
    return FtpFailure(SessionError{refused ? reply : int(code), text}, int(code), reply,
                      lastResponse, request.dataStarted || dataMoved,
                      folderRefused ? request.changeDirectory : QString());
}

}  // namespace

bool commandNotUnderstood(int replyCode) {
    return replyCode == 500 || replyCode == 501 || replyCode == 502 || replyCode == 504;
}

std::optional<qint64> FtpRequest::firstSizeReply() const {
    for (const QString& reply : replies) {
        if (const auto size = sizeIn(reply)) {
            return size;
        }
    }
    return std::nullopt;
}

std::optional<qint64> FtpRequest::lastSizeReply() const {
    return replies.isEmpty() ? std::nullopt : sizeIn(replies.last());
}

namespace {

void setCommandLists(CURL* h, const curl::StringList& quote, const curl::StringList& preQuote,
                     const curl::StringList& postQuote) {
    if (quote) {
        curl::setOption(h, CURLOPT_QUOTE, quote.get());
    }
    if (preQuote) {
        curl::setOption(h, CURLOPT_PREQUOTE, preQuote.get());
    }
    if (postQuote) {
        curl::setOption(h, CURLOPT_POSTQUOTE, postQuote.get());
    }
}

// Runs the transfer; what the server said and what moved stay on the request (and the last
// reply in `lastResponse`) however it ends.
CURLcode runRemembering(curl::Transfer& transfer, const FtpLogin& login, FtpRequest& request,
                        QString& lastResponse) {
    const auto keepWhatWasSaid = [&] {
        lastResponse = request.replies.value(request.replies.size() - 1);
        request.written = transfer.written();
        request.dataStarted = request.dataStarted || transfer.dataStarted();
    };
    CURLcode code = CURLE_OK;
    try {
        code = transfer.run(login.idleTimeout, [&request](qint64 moved) {
            if (request.progress) {
                request.progress(moved);
            }
        });
    } catch (...) {
        keepWhatWasSaid();
        throw;
    }
    keepWhatWasSaid();
    return code;
}

}  // namespace

void performFtpRequest(const FtpLogin& login, FtpServerTrust& trust, FtpRequest& request,
                       QString& lastResponse) {
    checkFtpText(login.host, "FTP server address");
    checkFtpText(login.user, "FTP user name");
    checkFtpText(login.password, "FTP password");
    lastResponse.clear();

    // Everything the easy handle points to is declared before it, so it outlives the handle.
    const curl::UrlHandle url = ftpUrl(login, request.urlPath);
    const curl::StringList quote = curl::stringList(request.quote);
    const curl::StringList preQuote = curl::stringList(request.preQuote);
    const curl::StringList postQuote = curl::stringList(request.postQuote);
    const QByteArray user = login.user.toUtf8();
    QByteArray password = login.password.toUtf8();
    // libcurl keeps its own copy; ours goes once the request is done, however it ends.
    const auto clearPassword = qScopeGuard([&password] { clearSecret(password); });
    FtpTlsGuard tls(login, login.security == FtpSecurity::ExplicitTrustOnFirstUse ? trust.expected()
                                                                                  : QString());
    Watch watch{request};
    curl::Transfer transfer;
    watch.transfer = &transfer;

    CURL* h = transfer.easy();
    curl::setOption(h, CURLOPT_CURLU, url.get());
    curl::setOption(h, CURLOPT_USERNAME, user.constData());
    curl::setOption(h, CURLOPT_PASSWORD, password.constData());
    curl::setOption(h, CURLOPT_VERBOSE, 1L);
    curl::setOption(h, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl::setOption(h, CURLOPT_DEBUGDATA, &watch);
    setCommandLists(h, quote, preQuote, postQuote);
    configureConnection(h, login);
    configureRequest(transfer, request);
    tls.apply(h);

    const CURLcode code = runRemembering(transfer, login, request, lastResponse);
    if (code == CURLE_OK) {
        trust.confirm(tls.offered());
        return;
    }
    const bool tlsAccepted =
        std::any_of(request.replies.begin(), request.replies.end(),
                    [](const QString& reply) { return reply.startsWith(QStringLiteral("234")); });
    const QString explained = tls.explanation(code, tlsAccepted);
    throw failureOf(code, explained.isEmpty() ? transfer.libraryText(code) : explained, request,
                    lastResponse, transfer.moved() > 0);
}

}  // namespace quillbox
