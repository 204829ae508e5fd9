#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

#include "core/SessionError.h"

namespace quillbox {

// One file chosen for download: its path relative to the user's server directory ("/"
// between folder and name), the size listed (64-bit: packages of several GB are fine) and
// the time listed.
struct DownloadRecord {
    QString path;
    qint64 size = 0;
    QDateTime date;
    // Set by the last fetch run: whether this record's file arrived.
    bool fetched = false;
};

// The session's download list. `filled` stays false until a FilesToGet text was assigned,
// so "never filled" and "filled with nothing" can be told apart.
struct DownloadList {
    std::vector<DownloadRecord> records;
    bool filled = false;
};

// Rebuilds `list` from a FilesToGet text ("path$time$size[$...]" entries joined by "|").
// Returns the error at the first bad entry (too few fields, a time that is no date, a size
// that is no non-negative number, or an empty text); records before it are filled, those
// after it stay empty, and an empty text leaves the list as it was.
std::optional<SessionError> fillDownloadList(DownloadList& list, const QString& filesToGet);

}  // namespace quillbox
