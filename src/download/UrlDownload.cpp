#include <curl/curl.h>

#include <QSaveFile>
#include <memory>

#include "download/FileRetrieval.h"
#include "session/EventPump.h"

namespace quillbox {
namespace {

const QString kProcedure = QStringLiteral("CopyURLToFile");
// Progress is reported per 1000 bytes, whatever size the blocks libcurl delivers have.
constexpr qint64 kProgressStep = 1000;

struct CurlCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};

struct Transfer {
    QSaveFile* file = nullptr;
    SessionEvents* events = nullptr;
    EventPump* pump = nullptr;
    qint32 expected = 0;
    qint64 total = 0;
    qint64 reported = 0;
    bool writeFailed = false;
};

size_t writeBlock(char* data, size_t size, size_t count, void* user) noexcept {
    auto* transfer = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    try {
        if (transfer->file->write(data, static_cast<qint64>(bytes)) != static_cast<qint64>(bytes)) {
            transfer->writeFailed = true;
            return 0;
        }
        transfer->total += static_cast<qint64>(bytes);
        while (transfer->reported + kProgressStep <= transfer->total) {
            transfer->reported += kProgressStep;
            transfer->events->raiseSendProgress(static_cast<qint32>(transfer->reported),
                                                transfer->expected);
        }
        transfer->pump->pumpIfDue();
        return bytes;
    } catch (...) {
        transfer->writeFailed = true;
        return 0;  // any count other than `bytes` makes libcurl abort the transfer
    }
}

}  // namespace

qint32 CopyURLToFile(SessionContext context, const QString& url, const QString& fileName,
                     qint32 lSize) {
    if (url.isEmpty() || fileName.isEmpty()) {
        context.log.LogError(errors::kInvalidProcedureCall,
                             errorDescription(errors::kInvalidProcedureCall), kProcedure);
        return 0;
    }
    const std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) {
        context.log.LogError(static_cast<int>(0x800403E8),
                             QStringLiteral("An error occurred calling InternetOpen function"),
                             kProcedure);
        return 0;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        context.log.LogError(errors::kPathFileAccessError, fileName, kProcedure);
        return 0;
    }
    EventPump pump(context.ui);
    Transfer transfer{&file, &context.events, &pump, lSize};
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
    if (transfer.total > transfer.reported) {
        context.events.raiseSendProgress(static_cast<qint32>(transfer.total), lSize);
    }

    if (code != CURLE_OK || transfer.writeFailed) {
        long response = 0;
        curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response);
        const QString libraryText =
            QString::fromLocal8Bit(errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code));
        const int number = response != 0 ? static_cast<int>(response) : static_cast<int>(code);
        // QSaveFile drops its temporary file: an older copy under this name stays.
        file.cancelWriting();
        context.log.LogError(number, libraryText + QStringLiteral(" (") + url + u')', kProcedure);
        ShowLastResponseInfo(context.ui, number, libraryText);
        return 0;
    }
    if (!file.commit()) {
        context.log.LogError(errors::kPathFileAccessError, fileName, kProcedure);
        return 0;
    }
    if (transfer.total != lSize) {
        context.ui.showMessage(
            QStringLiteral("File not available on the server or damaged. Check configuration "
                           "options."),
            QString(), MessageIcon::Critical, MessageButtons::Ok);
    }
    return 0;
}

}  // namespace quillbox
