#pragma once

#include <QString>

#include "core/SessionContext.h"
#include "platform/FtpSession.h"

namespace quillbox {

// Lists the user's server directory (or `subDirectory` below it, as the listing names a
// folder, trailing "/" and all) and appends the listing text to `text`: entries
// "name$time$size$flag" joined by "|", in the server's order. Failures go to the error log
// under "GetFTPDirectoryContents" and leave what was appended so far; the result is false
// then (front ends that must tell an empty folder from a failure look at it).
bool GetFTPDirectoryContents(SessionContext context, QString& text, const QString& subDirectory);

}  // namespace quillbox
