#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace quillbox {

// One error-log line as an administrator collects it from many stations.
struct JournalEntry {
    int number = 0;
    QString description;
    QString procedure;  // the operation that failed
    QString userId;     // the station's "User ID"
};

// One line for the system log: a message with fields an administrator can search by.
struct SystemLogLine {
    struct Field {
        QByteArray name;  // a journal field name: upper case, digits and "_"
        QString value;
        bool number = false;  // written without quotes in a syslog line
    };
    int severity = 3;  // syslog severity: 3 err, 6 info
    QString message;
    std::vector<Field> fields;
};

// Where the system log is reached. A journal counts as running only when its socket exists:
// the journal library reports success whether or not anything listens.
struct SystemLogPlaces {
    QByteArray journalSocket = "/run/systemd/journal/socket";
    QByteArray syslogSocket = "/dev/log";
    bool forceSyslog = false;  // a syslog socket was named: use it even where a journal runs

    // The places of this machine, $QUILLBOX_SYSLOG_SOCKET naming a syslog socket to use.
    static SystemLogPlaces current();
};

// Whether a journal listens at `socketPath` (a socket exists there).
bool journalRuns(const QByteArray& socketPath);

// Sends `line` to the journal (identifier "quillbox", with its fields) where one runs, else to
// the syslog socket with the fields as key="value" pairs after the message. Returns whether it
// was handed over; never throws, never waits for a reader.
bool sendToSystemLog(const SystemLogLine& line,
                     const SystemLogPlaces& places = SystemLogPlaces::current());

// Sends `entry` with the fields QUILLBOX_USER_ID, QUILLBOX_OPERATION and
// QUILLBOX_ERROR_NUMBER (priority "err") as sendToSystemLog does.
bool sendToSystemJournal(const JournalEntry& entry);

// The line for `entry`, as sendToSystemJournal sends it.
SystemLogLine systemLogLine(const JournalEntry& entry);

// The syslog text for `line` (without the priority and time stamp): tag, message and fields,
// with line breaks and other control characters as blanks, since a syslog line is one line.
QString syslogMessage(const SystemLogLine& line, qint64 processId);
QString syslogMessage(const JournalEntry& entry, qint64 processId);

}  // namespace quillbox
