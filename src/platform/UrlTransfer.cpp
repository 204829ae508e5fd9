#include "platform/UrlTransfer.h"

#include <chrono>

#include "core/SessionError.h"
#include "platform/CurlTransfer.h"

namespace quillbox {
namespace {

// A transfer that moves nothing for this long is given up.
constexpr std::chrono::seconds kIdleTimeout{60};

// Header lines are signs of life of a server that has not sent its body yet.
size_t onHeader(char*, size_t size, size_t count, void* transfer) noexcept {
    static_cast<curl::Transfer*>(transfer)->markActive();
    return size * count;
}

UrlTransferFailure failureOf(CURL* easy, int code, const QString& text) {
    long response = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
    UrlTransferFailure failure;
    failure.number = response != 0 ? int(response) : code;
    if (response != 0) {
        const char* scheme = nullptr;
        curl_easy_getinfo(easy, CURLINFO_SCHEME, &scheme);
        const bool ftp = scheme != nullptr && QByteArray(scheme).toLower().startsWith("ftp");
        failure.origin = ftp ? ErrorOrigin::FtpReply : ErrorOrigin::Http;
    }
    failure.libraryText = text;
    return failure;
}

}  // namespace

std::optional<UrlTransferFailure> fetchUrl(const QString& url, QIODevice& sink,
                                           const std::function<void(qint64)>& onBytes) {
    const QByteArray urlBytes = url.toUtf8();
    std::optional<curl::Transfer> transfer;
    try {
        transfer.emplace();
    } catch (const SessionFailure&) {
        return UrlTransferFailure{int(CURLE_FAILED_INIT),
                                  QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT))};
    }
    CURL* h = transfer->easy();
    transfer->setSink(sink);
    curl::setOption(h, CURLOPT_URL, urlBytes.constData());
    curl::setOption(h, CURLOPT_PROTOCOLS_STR, "ftp,http,https");
    curl::setOption(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl::setOption(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl::setOption(h, CURLOPT_FAILONERROR, 1L);
    curl::setOption(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl::setOption(h, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(kIdleTimeout.count()));
    curl::setOption(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl::setOption(h, CURLOPT_HEADERDATA, &*transfer);

    CURLcode code = CURLE_OK;
    try {
        code = transfer->run(kIdleTimeout, onBytes);
    } catch (const SessionFailure& failure) {
        if (!transfer->sinkFailed()) {
            throw;  // the caller's own failure (its progress function, a Cancel)
        }
        UrlTransferFailure refused =
            failureOf(h, int(CURLE_WRITE_ERROR), failure.error().description);
        refused.sinkFailed = true;
        return refused;
    }
    if (code != CURLE_OK) {
        return failureOf(h, int(code), transfer->libraryText(code));
    }
    // The last step may have come before the last bytes: the caller sees the whole count.
    if (onBytes) {
        onBytes(transfer->written());
    }
    return std::nullopt;
}

}  // namespace quillbox
