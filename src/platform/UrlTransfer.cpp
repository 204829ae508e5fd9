#include "platform/UrlTransfer.h"

#include <curl/curl.h>

#include <exception>
#include <memory>

namespace quillbox {
namespace {

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer {
    QIODevice* sink = nullptr;
    const std::function<void(qint64)>* onBytes = nullptr;
    qint64 total = 0;
    bool sinkFailed = false;
    std::exception_ptr thrown;
};

size_t writeBlock(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    try {
        if (transfer->sink->write(data, qint64(bytes)) != qint64(bytes)) {
            transfer->sinkFailed = true;
            return 0;
        }
        transfer->total += qint64(bytes);
        if (*transfer->onBytes) {
            (*transfer->onBytes)(transfer->total);
        }
        return bytes;
    } catch (...) {
        transfer->thrown = std::current_exception();
        return 0;  // any count other than `bytes` makes libcurl abort the transfer
    }
}

}  // namespace

std::optional<UrlTransferFailure> fetchUrl(const QString& url, QIODevice& sink,
                                           const std::function<void(qint64)>& onBytes) {
    const std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) {
        return UrlTransferFailure{int(CURLE_FAILED_INIT),
                                  QString::fromLatin1(curl_easy_strerror(CURLE_FAILED_INIT))};
    }
    Transfer transfer{&sink, &onBytes};
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray urlBytes = url.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, urlBytes.constData());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "ftp,http,https");
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    // Give up on a transfer that moves less than one byte a second for a minute.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, writeBlock);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    const CURLcode code = curl_easy_perform(curl.get());
    if (transfer.thrown) {
        std::rethrow_exception(transfer.thrown);
    }
    if (code == CURLE_OK && !transfer.sinkFailed) {
        return std::nullopt;
    }
    long response = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response);
    UrlTransferFailure failure;
    failure.number = response != 0 ? int(response) : int(code);
    failure.libraryText =
        QString::fromLocal8Bit(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
    failure.sinkFailed = transfer.sinkFailed;
    return failure;
}

}  // namespace quillbox
