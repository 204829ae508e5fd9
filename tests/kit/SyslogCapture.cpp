/*
 * Binds a Unix datagram socket inside a private temporary folder and points QUILLBOX_SYSLOG_SOCKET
 * at it for the object's lifetime. next() hands out received datagrams one at a time. The
 * destructor closes the socket, then restores the variable's saved value or unsets it if it was
 * absent.
 */
#include "kit/SyslogCapture.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <cstring>

namespace quillbox::test {

SyslogCapture::SyslogCapture() {
    if (qEnvironmentVariableIsSet("QUILLBOX_SYSLOG_SOCKET")) {
        oldValue_ = qgetenv("QUILLBOX_SYSLOG_SOCKET");
    }
    const QByteArray path = QFile::encodeName(dir_.filePath(QStringLiteral("log")));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path exactly its size is refused as well.
    // In that case fd_ stays -1 and the variable is left as it was.
    if (size_t(path.size()) >= sizeof(address.sun_path)) {
        return;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 &&
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // The variable is set even when socket or bind failed; ready() then reports false.
    qputenv("QUILLBOX_SYSLOG_SOCKET", path);
}

SyslogCapture::~SyslogCapture() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (oldValue_) {
        qputenv("QUILLBOX_SYSLOG_SOCKET", *oldValue_);
    } else {
        qunsetenv("QUILLBOX_SYSLOG_SOCKET");
    }
}

std::optional<QByteArray> SyslogCapture::next(int timeoutMs) {
    pollfd waiting{fd_, POLLIN, 0};
    if (fd_ < 0 || ::poll(&waiting, 1, timeoutMs) != 1) {
        return std::nullopt;
    }
    // recv on a datagram socket drops whatever does not fit, so a longer datagram comes back cut
    // to 65536 bytes.
    QByteArray datagram(65536, '\0');
    const ssize_t size = ::recv(fd_, datagram.data(), size_t(datagram.size()), 0);
    if (size < 0) {
        return std::nullopt;
    }
    datagram.truncate(size);
    return datagram;
}

}  // namespace quillbox::test
