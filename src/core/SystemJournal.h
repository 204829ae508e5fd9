#pragma once

#include <QString>

namespace quillbox {

// One error-log line as an administrator collects it from many stations.
struct JournalEntry {
    int number = 0;
    QString description;
    QString procedure;  // the operation that failed
    QString userId;     // the station's "User ID"
};

// Sends `entry` to the system journal with the fields QUILLBOX_USER_ID, QUILLBOX_OPERATION
// and QUILLBOX_ERROR_NUMBER (priority "err", identifier "quillbox"). Where no journal runs,
// or where $QUILLBOX_SYSLOG_SOCKET names a syslog socket, it goes to syslog instead (default
// socket /dev/log) with the fields as key="value" pairs after the message. Returns whether it
// was handed over; never throws, never waits for a reader.
bool sendToSystemJournal(const JournalEntry& entry);

// The syslog line for `entry` (without the priority and time stamp): tag, message and fields,
// with line breaks and other control characters as blanks, since a syslog line is one line.
QString syslogMessage(const JournalEntry& entry, qint64 processId);

}  // namespace quillbox
