#pragma once

#include <QString>

#include "core/ProgramPaths.h"
#include "core/SystemJournal.h"

namespace quillbox {

// One send or receive as an audit trail keeps it: who moved which package with how many
// images, to or from where, and how it ended.
struct ActivityEntry {
    QString userId;     // the station's "User ID"
    QString operation;  // "send" or "receive"
    QString package;    // the package's name ("<md5>.zip"), or its path on the server
    int images = 0;     // images in the package sent, or handed on from the package received
    QString peer;       // sent to (recipient and server folder), or received from (server path)
    QString result;     // "sent", "received", or what stopped it
    bool succeeded = false;
};

// The line for the system log: severity "info" when it succeeded, "warning" when not, with
// the fields QUILLBOX_USER_ID, QUILLBOX_OPERATION, QUILLBOX_PACKAGE, QUILLBOX_IMAGES,
// QUILLBOX_PEER and QUILLBOX_RESULT.
SystemLogLine activityLogLine(const ActivityEntry& entry);

// Appends one line to "Logs/Activity.log" (time stamp, user, operation, package, images,
// peer, result; tab-separated, Windows-1252, CR LF) and sends the same to the system log.
// Never throws; a log that cannot be written is left out quietly, as the other logs are.
void recordActivity(const ProgramPaths& paths, const ActivityEntry& entry);

}  // namespace quillbox
