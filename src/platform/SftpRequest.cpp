#include "platform/SftpRequest.h"

#include <sys/socket.h>

#include <QBuffer>
#include <QFile>
#include <QProcessEnvironment>
#include <QUrl>
#include <optional>

#include "platform/CurlTransfer.h"
#include "platform/SftpHostKey.h"
#include "platform/SftpKeyAdvice.h"
#include "platform/SftpRequestPlan.h"

namespace quillbox {
namespace {

constexpr long kTransferBufferSize = 512 * 1024;

[[noreturn]] void failMalformed(const FtpLogin& login) {
    throw FtpFailure(SessionError{int(CURLE_URL_MALFORMAT),
                                  QString::fromUtf8(curl_easy_strerror(CURLE_URL_MALFORMAT)) +
                                      QStringLiteral(" - SFTP server address ") + login.host},
                     int(CURLE_URL_MALFORMAT), 0, QString(), false);
}

curl::UrlHandle sftpUrl(const FtpLogin& login, const QByteArray& urlPath) {
    curl::UrlHandle url =
        curl::serverUrl("sftp", login.host, login.port == 0 ? 22 : login.port, urlPath);
    if (!url) {
        failMalformed(login);
    }
    return url;
}

// Password, key file or agent, as the login asks. Without a key file no key is tried: libcurl
// would otherwise pick one up from ~/.ssh on its own.
void configureAuthentication(CURL* h, const FtpLogin& login, const QByteArray& keyFile,
                             const QByteArray& password) {
    const bool agent =
        QProcessEnvironment::systemEnvironment().contains(QStringLiteral("SSH_AUTH_SOCK"));
    long types = agent ? CURLSSH_AUTH_AGENT : 0;
    if (!login.keyFile.isEmpty()) {
        types |= CURLSSH_AUTH_PUBLICKEY;
        curl::setOption(h, CURLOPT_SSH_PRIVATE_KEYFILE, keyFile.constData());
        // A key protected by a passphrase takes the stored password as its passphrase.
        curl::setOption(h, CURLOPT_KEYPASSWD, password.constData());
    }
    if (!login.password.isEmpty()) {
        types |= CURLSSH_AUTH_PASSWORD;
    }
    curl::setOption(h, CURLOPT_SSH_AUTH_TYPES, types != 0 ? types : long(CURLSSH_AUTH_PASSWORD));
}

void configureConnection(CURL* h, const FtpLogin& login, CURLSH* connections) {
    curl::setOption(h, CURLOPT_SHARE, connections);
    curl::setOption(h, CURLOPT_CONNECTTIMEOUT, long(login.connectTimeout.count()));
    curl::setOption(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl::setOption(h, CURLOPT_LOW_SPEED_TIME, long(login.idleTimeout.count()));
    curl::setOption(h, CURLOPT_BUFFERSIZE, kTransferBufferSize);
    curl::setOption(h, CURLOPT_UPLOAD_BUFFERSIZE, kTransferBufferSize);
    // Folders made on the way to a file get the server's usual rights, not libcurl's 0644.
    curl::setOption(h, CURLOPT_NEW_DIRECTORY_PERMS, 0755L);
}

// A broken SSH session shows as libcurl's general SSH failure; once data moved it is a
// dropped line like any other, which the retries of a transfer may overcome.
int retryableCode(CURLcode code, bool started, bool upload) {
    if (code == CURLE_SSH && started) {
        return upload ? int(CURLE_SEND_ERROR) : int(CURLE_RECV_ERROR);
    }
    return int(code);
}

size_t onHeader(char* data, size_t size, size_t count, void* user) noexcept {
    try {
        QString line = QString::fromUtf8(data, qsizetype(size * count)).trimmed();
        static_cast<FtpRequest*>(user)->replies << line;
    } catch (...) {
        // A lost line only leaves the folder shown unknown.
    }
    return size * count;
}

// Ends the session at once, for a cancel: libssh2 would otherwise close it politely, waiting
// for the server to answer every write still under way.
void cutOff(CURL* h) {
    curl_socket_t socket = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(h, CURLINFO_ACTIVESOCKET, &socket) == CURLE_OK &&
        socket != CURL_SOCKET_BAD) {
        ::shutdown(socket, SHUT_RDWR);
    }
}

struct Outcome {
    CURLcode code = CURLE_OK;
    QString text;
    bool dataMoved = false;
    curl_off_t announced = -1;  // the size of a fetched file as libcurl found it
};

// What the easy handle points to, made before the transfer so that it outlives the handle.
struct HandleData {
    HandleData(const FtpLogin& login, const SftpPlan& plan, CURLSH* cache)
        : connections(cache),
          url(sftpUrl(login, plan.urlPath)),
          quote(curl::stringList(plan.quote)),
          postQuote(curl::stringList(plan.postQuote)),
          user(login.user.toUtf8()),
          password(login.password.toUtf8()),
          keyFile(QFile::encodeName(login.keyFile)) {}
    CURLSH* connections;
    curl::UrlHandle url;
    curl::StringList quote;
    curl::StringList postQuote;
    QByteArray user;
    QByteArray password;
    QByteArray keyFile;
};

void configure(curl::Transfer& transfer, const FtpLogin& login, FtpRequest& request,
               const SftpPlan& plan, const HandleData& data) {
    CURL* h = transfer.easy();
    curl::setOption(h, CURLOPT_CURLU, data.url.get());
    curl::setOption(h, CURLOPT_USERNAME, data.user.constData());
    curl::setOption(h, CURLOPT_PASSWORD, data.password.constData());
    configureAuthentication(h, login, data.keyFile, data.password);
    configureConnection(h, login, data.connections);
    if (data.quote) {
        curl::setOption(h, CURLOPT_QUOTE, data.quote.get());
    }
    if (data.postQuote) {
        curl::setOption(h, CURLOPT_POSTQUOTE, data.postQuote.get());
    }
    if (plan.noBody) {
        curl::setOption(h, CURLOPT_NOBODY, 1L);
    }
    if (plan.printFolder) {
        curl::setOption(h, CURLOPT_HEADERFUNCTION, &onHeader);
        curl::setOption(h, CURLOPT_HEADERDATA, &request);
    }
    if (plan.resumeFrom > 0) {
        curl::setOption(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(plan.resumeFrom));
    }
    if (request.source != nullptr) {
        transfer.setSource(*request.source);
    }
}

// One libcurl run of a planned request.
Outcome runPlanned(const FtpLogin& login, SftpConnections& connections, FtpRequest& request,
                   const SftpPlan& plan, SftpHostKey& hostKey) {
    const HandleData data(login, plan, connections.cache());
    LongnameFilter filter(request.sink);
    curl::Transfer transfer;
    CURL* h = transfer.easy();
    configure(transfer, login, request, plan, data);
    hostKey.apply(h);
    if (request.sink != nullptr) {
        filter.open(QIODevice::WriteOnly);
        transfer.setSink(plan.listing ? static_cast<QIODevice&>(filter) : *request.sink);
    }
    const auto keepWhatMoved = [&] {
        request.written = transfer.written();
        request.dataStarted = request.dataStarted || transfer.dataStarted();
    };
    Outcome outcome;
    try {
        outcome.code = transfer.run(login.idleTimeout, [&request, h](qint64 moved) {
            if (!request.progress) {
                return;
            }
            try {
                request.progress(moved);
            } catch (...) {
                cutOff(h);
                throw;
            }
        });
    } catch (...) {
        keepWhatMoved();
        throw;
    }
    if (outcome.code == CURLE_OK && plan.listing && !filter.finish()) {
        outcome.code = CURLE_WRITE_ERROR;
    }
    keepWhatMoved();
    outcome.dataMoved = transfer.moved() > 0;
    outcome.text =
        hostKey.refusal().isEmpty() ? transfer.libraryText(outcome.code) : hostKey.refusal();
    if (outcome.code == CURLE_LOGIN_DENIED && !login.keyFile.isEmpty()) {
        if (const std::optional<QString> advice = refusedKeyAdvice(login.keyFile)) {
            outcome.text += QStringLiteral(" - ") + *advice;
        }
    }
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &outcome.announced);
    return outcome;
}

[[noreturn]] void fail(const Outcome& outcome, const FtpRequest& request, const SftpPlan& plan) {
    // A fetch is under way once libcurl opened the file and found its size, even when the
    // line broke before the first bytes were handed on.
    const bool fetching = request.sink != nullptr && !plan.listing && outcome.announced >= 0;
    const bool started = request.dataStarted || outcome.dataMoved || fetching;
    // Without a CWD the folder shows only when its listing is refused.
    const bool folderRefused =
        plan.listing && !request.changeDirectory.isEmpty() &&
        (outcome.code == CURLE_REMOTE_FILE_NOT_FOUND || outcome.code == CURLE_REMOTE_ACCESS_DENIED);
    QString text = outcome.text;
    if (folderRefused) {
        text = QStringLiteral("The server refused to change into the folder ") +
               request.changeDirectory + QStringLiteral(" - ") + outcome.text;
    }
    const int code = retryableCode(outcome.code, started, request.source != nullptr);
    throw FtpFailure(SessionError{code, text}, code, 0, QString(), started,
                     folderRefused ? request.changeDirectory : QString());
}

// The size of the fetched file the server announced when the fetch opened it (from the
// first byte); nothing when it told none or nothing was fetched.
std::optional<qint64> perform(const FtpLogin& login, SftpConnections& connections,
                              FtpRequest& request, const SftpPlan& plan) {
    SftpHostKey hostKey(login.host, login.port == 0 ? quint16(22) : login.port);
    const Outcome outcome = runPlanned(login, connections, request, plan, hostKey);
    if (outcome.code != CURLE_OK) {
        fail(outcome, request, plan);
    }
    if (!plan.sizeOfFetch || outcome.announced < 0) {
        return std::nullopt;
    }
    const qint64 announced = qint64(outcome.announced) + plan.resumeFrom;
    request.replies << QStringLiteral("213 ") + QString::number(announced);
    return announced;
}

// The size of `name` in `folder` as the server lists it; nothing when it is not there.
std::optional<qint64> sizeOnServer(const FtpLogin& login, SftpConnections& connections,
                                   const QString& folder, const QString& name) {
    QByteArray raw;
    QBuffer buffer(&raw);
    buffer.open(QIODevice::WriteOnly);
    FtpRequest listing;
    listing.sink = &buffer;
    SftpPlan plan;
    plan.listing = true;
    plan.urlPath = sftpFolderUrlPath(folder);
    perform(login, connections, listing, plan);
    return sizeInLongnames(raw, name);
}

// libcurl reads a file over SFTP only up to the size the server told when the fetch opened
// it, and calls that complete. A file that held more by then (still being written, or
// replaced meanwhile) would pass as whole while cut short, so the server's listing must not
// show more than was announced. Not retried: the server's copy is not what it said.
void expectNoMoreThanAnnounced(const FtpLogin& login, SftpConnections& connections,
                               const SftpPlan& plan, qint64 announced) {
    const std::optional<qint64> held =
        sizeOnServer(login, connections, plan.fileFolder, plan.fileName);
    if (!held || *held <= announced) {
        return;
    }
    const QString path =
        plan.fileFolder.isEmpty() ? plan.fileName : plan.fileFolder + u'/' + plan.fileName;
    throw FtpFailure(
        SessionError{int(CURLE_FILESIZE_EXCEEDED),
                     QStringLiteral("The server holds more of ") + path + QStringLiteral(" (") +
                         QString::number(*held) + QStringLiteral(" bytes) than the ") +
                         QString::number(announced) +
                         QStringLiteral(" bytes it announced for the fetch")},
        int(CURLE_FILESIZE_EXCEEDED), 0, QString(), true);
}

// The steps' folder as the server names it: relative ones below the login folder that "pwd"
// reported (a 257 line as over FTP).
QString shownFolder(const FtpRequest& request, const SftpPlan& plan) {
    if (plan.folderShown.startsWith(u'/')) {
        return plan.folderShown;
    }
    QString home;
    for (const QString& reply : request.replies) {
        if (reply.startsWith(QStringLiteral("257 \""))) {
            home = reply.section(u'"', 1, 1);
        }
    }
    if (plan.folderShown.isEmpty()) {
        return home;
    }
    return home.endsWith(u'/') ? home + plan.folderShown : home + u'/' + plan.folderShown;
}

}  // namespace

void performSftpRequest(const FtpLogin& login, SftpConnections& connections, FtpRequest& request,
                        QString& lastResponse) {
    checkFtpText(login.host, "SFTP server address");
    checkFtpText(login.user, "SFTP user name");
    checkFtpText(login.password, "SFTP password");
    lastResponse.clear();
    SftpPlan plan = planSftpRequest(request);
    if (plan.resumeUpload) {
        // The server's copy tells where to go on; without one the file goes again whole.
        if (const std::optional<qint64> held =
                sizeOnServer(login, connections, plan.fileFolder, plan.fileName)) {
            request.replies << QStringLiteral("213 ") + QString::number(*held);
            plan.resumeFrom = *held;
        }
    }
    if (const std::optional<qint64> announced = perform(login, connections, request, plan)) {
        expectNoMoreThanAnnounced(login, connections, plan, *announced);
    }
    if (plan.sizeAfter) {
        if (const std::optional<qint64> held =
                sizeOnServer(login, connections, plan.fileFolder, plan.fileName)) {
            request.replies << QStringLiteral("213 ") + QString::number(*held);
        }
    }
    if (plan.printFolder) {
        request.replies << QStringLiteral("257 \"") + shownFolder(request, plan) +
                               QStringLiteral("\"");
    }
    lastResponse = request.replies.value(request.replies.size() - 1);
}

}  // namespace quillbox
