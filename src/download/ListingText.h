#pragma once

#include <QHash>
#include <QSettings>
#include <QString>
#include <functional>
#include <vector>

#include "download/ListingParser.h"

namespace quillbox {

// The remembered folder times behind the new flag: per-user store, group "LF", key the bare
// folder name, value the folder's time in the general date format.
class ListingClock;

class FolderVisits {
  public:
    FolderVisits(QSettings& store, ListingClock& clock);

    // "1" when the folder's time is later than the one remembered for its name (default
    // "1900-01-01"), else "0"; remembers the folder's time at once. Throws SessionFailure
    // (type mismatch) when the remembered text is no date.
    QChar visit(const QString& bareName, const QDateTime& folderTime);

  private:
    QSettings& store_;
    ListingClock& clock_;
};

// Turns listed UTC times into local time texts. The system's local-time conversion re-reads
// the time zone on every call, which a listing of thousands of entries would pay thousands
// of times; the offset is asked once per UTC hour instead (zones change offset on the hour).
class ListingClock {
  public:
    // The local time text of a listed time; a missing time is the zero date.
    QString text(const QDateTime& utc);

  private:
    QHash<qint64, int> offsetByHour_;
};

// Appends "name[/]$time$size$flag|" for each entry, in order. Entries whose names cannot
// become local paths or cannot be carried by the text are left out and reported through
// `rejected`. A SessionFailure from the folder store leaves `text` with what was appended.
void appendListingEntries(QString& text, const std::vector<RemoteEntry>& entries,
                          FolderVisits& visits, ListingClock& clock,
                          const std::function<void(const QString&)>& rejected);

}  // namespace quillbox
