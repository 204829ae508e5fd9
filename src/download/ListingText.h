#pragma once

#include <QHash>
#include <QSet>
#include <QSettings>
#include <QString>
#include <functional>
#include <vector>

#include "download/ListingParser.h"

namespace quillbox {

// What the folder store keeps at most: this many folders, each under its bare name when the
// name is no longer than kLongestRememberedName, else under a digest of it.
inline constexpr int kRememberedFoldersMost = 10000;
inline constexpr int kLongestRememberedName = 128;

// The remembered folder times behind the new flag: per-user store, group "LF", key the bare
// folder name, value the folder's time in the general date format.
class ListingClock;

class FolderVisits {
  public:
    FolderVisits(QSettings& store, ListingClock& clock);

    // "1" when the folder's time is later than the one remembered for its name (default
    // "1900-01-01"), else "0"; the folder's time is remembered from now on (later visits see
    // it), and reaches the disk with remember(). Throws SessionFailure (type mismatch) when
    // the remembered text is no date.
    QChar visit(const QString& bareName, const QDateTime& folderTime);

    // Writes the folder times of this listing in one go, after forgetting what the store
    // holds beyond its bounds: keys too long to be looked up again, and, above
    // kRememberedFoldersMost folders, those with the oldest times (folders of this listing
    // last). Does nothing when no folder time changed.
    void remember();

  private:
    QSettings& store_;
    ListingClock& clock_;
    QSet<QString> listed_;  // keys visited in this listing
    bool changed_ = false;
};

// Turns listed times into local time texts: UTC times are converted, local ones (LIST)
// written as they stand. The system's local-time conversion re-reads the time zone on every
// call, which a listing of thousands of entries would pay thousands of times; the offset is
// asked once per UTC hour instead (zones change offset on the hour).
class ListingClock {
  public:
    // The local time text of a listed time; a missing time is the zero date.
    QString text(const QDateTime& time);

  private:
    QHash<qint64, int> offsetByHour_;
    QDate lastDate_;
    QTime lastClock_;
    QString lastText_;
};

// Appends "name[/]$time$size$flag|" for each entry, in order. Entries whose names cannot
// become local paths or cannot be carried by the text are left out and reported through
// `rejected`. The folder times reach the store once, at the end (also when a SessionFailure
// from the folder store leaves `text` with what was appended).
void appendListingEntries(QString& text, const std::vector<RemoteEntry>& entries,
                          FolderVisits& visits, ListingClock& clock,
                          const std::function<void(const QString&)>& rejected);

}  // namespace quillbox
