/*
 * Records each send or receive twice: as a tab-separated line appended to the activity file under
 * the program's paths, and as a structured line for the system log built by activityLogLine.
 * recordActivity passes each text field through printableText before joining them for the file,
 * while the system-log line takes the entry's fields as they are. An exception from either path is
 * swallowed.
 */
#include "core/ActivityLog.h"

#include <QDateTime>
#include <QFile>

#include "support/AnsiText.h"
#include "support/GeneralDate.h"
#include "support/PrintableText.h"

namespace quillbox {

SystemLogLine activityLogLine(const ActivityEntry& entry) {
    SystemLogLine line;
    line.severity = entry.succeeded ? 6 : 4;
    // For example, operation "send", package "p.zip", 3 images, peer "box" and result "sent" give
    // "send p.zip, 3 image(s), to box: sent"; any operation other than "send" reads "from".
    line.message = entry.operation + QStringLiteral(" ") + entry.package + QStringLiteral(", ") +
                   QString::number(entry.images) + QStringLiteral(" image(s), ") +
                   (entry.operation == QLatin1String("send") ? QStringLiteral("to ")
                                                             : QStringLiteral("from ")) +
                   entry.peer + QStringLiteral(": ") + entry.result;
    line.fields = {{"QUILLBOX_USER_ID", entry.userId, false},
                   {"QUILLBOX_OPERATION", entry.operation, false},
                   {"QUILLBOX_PACKAGE", entry.package, false},
                   {"QUILLBOX_IMAGES", QString::number(entry.images), true},
                   {"QUILLBOX_PEER", entry.peer, false},
                   {"QUILLBOX_RESULT", entry.result, false}};
    return line;
}

void recordActivity(const ProgramPaths& paths, const ActivityEntry& entry) {
    try {
        // Tabs separate the fields: a name from a server cannot add a field or a line.
        const QStringList fields{formatGeneralDate(QDateTime::currentDateTime()),
                                 printableText(entry.userId),
                                 printableText(entry.operation),
                                 printableText(entry.package),
                                 QString::number(entry.images),
                                 printableText(entry.peer),
                                 printableText(entry.result)};
        QFile file(paths.file(QStringLiteral("Logs/Activity.log")));
        // A file that cannot be opened skips only the file line; the system-log line below is
        // still sent.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
            file.write(toAnsi(fields.join(u'\t')) + "\r\n");
        }
        sendToSystemLog(activityLogLine(entry));
    } catch (...) {
        // The trail never stops the transfer it records.
    }
}

}  // namespace quillbox
