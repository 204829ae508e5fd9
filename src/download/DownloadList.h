#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/SessionContext.h"
#include "core/SessionError.h"

namespace quillbox {

// How the last extraction run ended for one record.
enum class UnpackState {
    NotTried,  // no extraction ran for it since the list was filled
    Unpacked,  // its package was unpacked into its unpack folder
    Failed,    // it was not (the reason is in unpackFailure and the error log)
};

// One file chosen for download: its path relative to the user's server directory ("/"
// between folder and name), the size listed (64-bit: packages of several GB are fine) and
// the time listed.
struct DownloadRecord {
    QString path;
    qint64 size = 0;
    QDateTime date;
    // Set by the last fetch run: whether this record's file arrived, and if not, why (the
    // error-log text).
    bool fetched = false;
    QString fetchFailure;
    // Set by the last extraction run: the folder its package unpacks into, and the outcome.
    QString unpackFolder;
    UnpackState unpack = UnpackState::NotTried;
    QString unpackFailure;
    // The files its package wrote in that run (at any depth below unpackFolder, in the
    // package's order), also when the package failed part-way; empty when it was not unpacked.
    QStringList unpackedFiles;
    // How its package's entries were protected ("none", "ZipCrypto", "AES-256", several
    // joined by "+" when they differ); empty when no entry was read whole.
    QString cipher;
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

// The FilesToGet assignment: keeps the text as given (values.FilesToGet) and rebuilds `list`
// from it. A bad entry is logged under "FilesToGet" and ends the assignment there; false then.
bool assignFilesToGet(SessionContext context, DownloadList& list, const QString& filesToGet);

}  // namespace quillbox
