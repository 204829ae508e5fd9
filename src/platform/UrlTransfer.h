#pragma once

#include <QIODevice>
#include <QString>
#include <functional>
#include <optional>

#include "core/SessionError.h"

namespace quillbox {

// Why a URL transfer failed: the server's response code when it answered with one, else
// libcurl's code, and libcurl's own text.
struct UrlTransferFailure {
    int number = 0;  // the server's status (HTTP, FTP reply) when it answered, else libcurl's
    QString libraryText;
    bool sinkFailed = false;                 // the local device refused the bytes (disk full, ...)
    ErrorOrigin origin = ErrorOrigin::Curl;  // whose code `number` is
};

// Streams an ftp, http or https URL into `sink`, following HTTP redirects, on the program's
// one transfer engine: `onBytes` gets the bytes received so far about every 20 ms, also
// while the server is silent (so the caller can keep the window's events going), and once
// more with the whole count when the resource arrived. An exception thrown there stops the
// transfer at once and comes out of this call. A transfer that moves nothing for 60 s is
// given up. nullopt when the whole resource arrived.
std::optional<UrlTransferFailure> fetchUrl(const QString& url, QIODevice& sink,
                                           const std::function<void(qint64)>& onBytes);

}  // namespace quillbox
