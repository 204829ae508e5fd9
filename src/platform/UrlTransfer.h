#pragma once

#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

namespace quillbox {

// Why a URL transfer failed: the server's response code when it answered with one, else
// libcurl's code, and libcurl's own text.
struct UrlTransferFailure {
    int number = 0;
    QString libraryText;
    bool sinkFailed = false;  // the local device refused the bytes (disk full, ...)
};

// Streams an ftp, http or https URL into `sink`, following HTTP redirects. `onBytes` gets
// the bytes received so far after every block; an exception thrown there aborts the
// transfer and comes out of this call. nullopt when the whole resource arrived.
std::optional<UrlTransferFailure> fetchUrl(const QString& url, QIODevice& sink,
                                           const std::function<void(qint64)>& onBytes);

}  // namespace quillbox
