#pragma once

#include <QByteArray>

#include "core/RemoteLayout.h"
#include "kit/FtpServer.h"

namespace quillbox::test {

// The login of one of the test server's accounts, with short timeouts.
inline FtpLogin loginFor(const FtpServer& server, const char* user = FtpServer::kUser,
                         const char* password = FtpServer::kPassword) {
    FtpLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = server.port();
    login.user = QString::fromUtf8(user);
    login.password = QString::fromUtf8(password);
    login.connectTimeout = std::chrono::seconds(10);
    login.idleTimeout = std::chrono::seconds(20);
    return login;
}

// Bytes in which every byte value occurs, CR and LF among them.
inline QByteArray binaryBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        bytes[i] = char(i * 7 + i / 251);
    }
    return bytes;
}

}  // namespace quillbox::test
