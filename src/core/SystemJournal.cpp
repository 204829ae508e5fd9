#include "core/SystemJournal.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>
#include <cstring>

namespace quillbox {
namespace {

// user facility (1) * 8 + err (3)
constexpr int kSyslogPriority = 11;
constexpr const char* kIdentifier = "quillbox";

QString messageText(const JournalEntry& entry) {
    return entry.procedure + QStringLiteral(": error ") + QString::number(entry.number) +
           QStringLiteral(": ") + entry.description;
}

QString oneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) {
            c = u' ';
        }
    }
    return text;
}

// A syslog value in quotes: quotes and backslashes escaped as RFC 5424 does.
QString quoted(const QString& value) {
    QString escaped = oneLine(value);
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

bool sendToJournald(const JournalEntry& entry) {
    const QByteArray message = messageText(entry).toUtf8();
    const QByteArray user = entry.userId.toUtf8();
    const QByteArray operation = entry.procedure.toUtf8();
    // The texts go in as arguments, never as the format.
    return sd_journal_send("MESSAGE=%s", message.constData(), "PRIORITY=3", "SYSLOG_IDENTIFIER=%s",
                           kIdentifier, "QUILLBOX_USER_ID=%s", user.constData(),
                           "QUILLBOX_OPERATION=%s", operation.constData(),
                           "QUILLBOX_ERROR_NUMBER=%d", entry.number, nullptr) >= 0;
}

class SocketHandle {
  public:
    explicit SocketHandle(int fd) : fd_(fd) {}
    ~SocketHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SocketHandle(const SocketHandle&) = delete;
    SocketHandle& operator=(const SocketHandle&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

bool sendToSyslog(const QByteArray& socketPath, const JournalEntry& entry) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const SocketHandle socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return false;
    }
    const QString stamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMM d HH:mm:ss"));
    // The day is padded to two places with a blank ("Dec  3"), as syslog lines have it.
    const QString day = stamp.section(u' ', 1, 1).rightJustified(2, u' ');
    const QByteArray line =
        (u'<' + QString::number(kSyslogPriority) + u'>' + stamp.section(u' ', 0, 0) + u' ' + day +
         u' ' + stamp.section(u' ', 2, 2) + u' ' + syslogMessage(entry, qint64(::getpid())))
            .toUtf8();
    return ::sendto(socket.get(), line.constData(), size_t(line.size()), MSG_DONTWAIT,
                    reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == line.size();
}

}  // namespace

QString syslogMessage(const JournalEntry& entry, qint64 processId) {
    return QString::fromLatin1(kIdentifier) + u'[' + QString::number(processId) +
           QStringLiteral("]: ") + oneLine(messageText(entry)) +
           QStringLiteral(" QUILLBOX_USER_ID=") + quoted(entry.userId) +
           QStringLiteral(" QUILLBOX_OPERATION=") + quoted(entry.procedure) +
           QStringLiteral(" QUILLBOX_ERROR_NUMBER=") + QString::number(entry.number);
}

bool sendToSystemJournal(const JournalEntry& entry) {
    try {
        const QByteArray chosenSocket = qgetenv("QUILLBOX_SYSLOG_SOCKET");
        if (!chosenSocket.isEmpty()) {
            return sendToSyslog(chosenSocket, entry);
        }
        return sendToJournald(entry) || sendToSyslog(QByteArrayLiteral("/dev/log"), entry);
    } catch (...) {
        // Logging never stops the caller.
        return false;
    }
}

}  // namespace quillbox
