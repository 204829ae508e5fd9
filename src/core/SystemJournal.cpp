/*
 * Turns error entries into system log lines and hands them either to the journal or to a syslog
 * datagram socket. systemLogLine builds the message and the searchable fields. sendToSystemLog
 * uses the journal when its socket exists and syslog is not forced, and falls back to syslog when
 * the journal refuses the line. The syslog path writes a classic priority, time stamp and tag
 * line, with the fields as name=value pairs, and sends it without waiting.
 */
#include "core/SystemJournal.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>
#include <cstring>

namespace quillbox {
namespace {

// user facility (1) * 8
constexpr int kUserFacility = 8;
constexpr const char* kIdentifier = "quillbox";

QString oneLine(QString text) {
    for (QChar& c : text) {
        // Control characters, including CR, LF and tab, become blanks, so one entry stays one
        // syslog line.
        if (c.category() == QChar::Other_Control) {
            c = u' ';
        }
    }
    return text;
}

// A syslog value in quotes: quotes and backslashes escaped as RFC 5424 does.
QString quoted(const QString& value) {
    QString escaped = oneLine(value);
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: a"b\c becomes "a\"b\\c".
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
}

bool sendToJournald(const SystemLogLine& line) {
    // Each field as one "NAME=value" item; the texts are data, never a format.
    std::vector<QByteArray> items;
    items.push_back("MESSAGE=" + line.message.toUtf8());
    items.push_back("PRIORITY=" + QByteArray::number(line.severity));
    items.push_back(QByteArray("SYSLOG_IDENTIFIER=") + kIdentifier);
    for (const SystemLogLine::Field& field : line.fields) {
        items.push_back(field.name + '=' + field.value.toUtf8());
    }
    // Built only after items is complete, because each iovec points into an item's bytes, which
    // must stay in place until the send.
    std::vector<iovec> vector;
    for (QByteArray& item : items) {
        vector.push_back(iovec{item.data(), size_t(item.size())});
    }
    // sd_journal_sendv returns a negative errno on failure.
    return sd_journal_sendv(vector.data(), int(vector.size())) >= 0;
}

// Closes the socket on every return path of sendToSyslog.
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

bool sendToSyslog(const QByteArray& socketPath, const SystemLogLine& entry) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An empty path is refused. sun_path must also hold the terminating zero, which the zeroed
    // address supplies, so a path that fills it entirely is refused too.
    if (socketPath.isEmpty() || size_t(socketPath.size()) >= sizeof(address.sun_path)) {
        return false;
    }
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    const SocketHandle socket(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0) {
        return false;
    }
    // The C locale keeps the month names in English whatever the user's locale is.
    const QString stamp =
        QLocale::c().toString(QDateTime::currentDateTime(), QStringLiteral("MMM d HH:mm:ss"));
    // The day is padded to two places with a blank ("Dec  3"), as syslog lines have it.
    const QString day = stamp.section(u' ', 1, 1).rightJustified(2, u' ');
    // Example: severity 3 gives <11>, followed by "Dec  3 14:05:09 quillbox[1234]: ...".
    const QByteArray line =
        (u'<' + QString::number(kUserFacility + entry.severity) + u'>' + stamp.section(u' ', 0, 0) +
         u' ' + day + u' ' + stamp.section(u' ', 2, 2) + u' ' +
         syslogMessage(entry, qint64(::getpid())))
            .toUtf8();
    // With MSG_DONTWAIT a full receiver fails the send instead of blocking; a short or failed send
    // returns false.
    return ::sendto(socket.get(), line.constData(), size_t(line.size()), MSG_DONTWAIT,
                    reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == line.size();
}

}  // namespace

SystemLogPlaces SystemLogPlaces::current() {
    SystemLogPlaces places;
    const QByteArray chosen = qgetenv("QUILLBOX_SYSLOG_SOCKET");
    if (!chosen.isEmpty()) {
        places.syslogSocket = chosen;
        places.forceSyslog = true;
    }
    return places;
}

bool journalRuns(const QByteArray& socketPath) {
    struct stat info {};
    // A path that exists but is not a socket counts as no journal.
    return !socketPath.isEmpty() && ::stat(socketPath.constData(), &info) == 0 &&
           S_ISSOCK(info.st_mode);
}

SystemLogLine systemLogLine(const JournalEntry& entry) {
    SystemLogLine line;
    line.severity = 3;
    line.message = entry.procedure + QStringLiteral(": error ") + QString::number(entry.number) +
                   QStringLiteral(": ") + entry.description;
    // Only the error number is marked as a number, so it alone is left unquoted in a syslog line.
    line.fields = {{"QUILLBOX_USER_ID", entry.userId, false},
                   {"QUILLBOX_OPERATION", entry.procedure, false},
                   {"QUILLBOX_ERROR_NUMBER", QString::number(entry.number), true}};
    return line;
}

QString syslogMessage(const SystemLogLine& line, qint64 processId) {
    // Example: quillbox[42]: Upload: error 5: timed out QUILLBOX_USER_ID="u1"
    // QUILLBOX_OPERATION="Upload" QUILLBOX_ERROR_NUMBER=5
    QString text = QString::fromLatin1(kIdentifier) + u'[' + QString::number(processId) +
                   QStringLiteral("]: ") + oneLine(line.message);
    for (const SystemLogLine::Field& field : line.fields) {
        text += u' ' + QString::fromLatin1(field.name) + u'=' +
                (field.number ? oneLine(field.value) : quoted(field.value));
    }
    return text;
}

QString syslogMessage(const JournalEntry& entry, qint64 processId) {
    return syslogMessage(systemLogLine(entry), processId);
}

bool sendToSystemLog(const SystemLogLine& line, const SystemLogPlaces& places) {
    try {
        if (!places.forceSyslog && journalRuns(places.journalSocket)) {
            // A journal that refuses the line still leaves syslog.
            return sendToJournald(line) || sendToSyslog(places.syslogSocket, line);
        }
        return sendToSyslog(places.syslogSocket, line);
    } catch (...) {
        // Logging never stops the caller.
        return false;
    }
}

bool sendToSystemJournal(const JournalEntry& entry) {
    // Uses this machine's places through the default argument.
    return sendToSystemLog(systemLogLine(entry));
}

}  // namespace quillbox
