#pragma once

#include <QSettings>
#include <QString>
#include <functional>
#include <vector>

#include "download/ListingParser.h"

namespace quillbox {

// The remembered folder times behind the new flag: per-user store, group "LF", key the bare
// folder name, value the folder's time in the general date format.
class FolderVisits {
  public:
    explicit FolderVisits(QSettings& store);

    // "1" when the folder's time is later than the one remembered for its name (default
    // "1900-01-01"), else "0"; remembers the folder's time at once. Throws SessionFailure
    // (type mismatch) when the remembered text is no date.
    QChar visit(const QString& bareName, const QDateTime& folderTime);

  private:
    QSettings& store_;
};

// The local time text of a listed time; a missing time is the zero date.
QString listingTimeText(const QDateTime& utc);

// Appends "name[/]$time$size$flag|" for each entry, in order. Entries whose names cannot
// become local paths or cannot be carried by the text are left out and reported through
// `rejected`. A SessionFailure from the folder store leaves `text` with what was appended.
void appendListingEntries(QString& text, const std::vector<RemoteEntry>& entries,
                          FolderVisits& visits,
                          const std::function<void(const QString&)>& rejected);

}  // namespace quillbox
