#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "core/UserInteraction.h"

namespace quillbox {

// Answers to OverwritePrompt. An answer not listed here leaves the existing file as it is.
namespace overwrite {
inline constexpr qint32 kNo = 100;    // keep the existing file (the answer when unanswered)
inline constexpr qint32 kYes = 102;   // replace it
inline constexpr qint32 kAll = 103;   // replace it and every later one of this run, unasked
inline constexpr qint32 kNone = 104;  // keep it and every later one of this run, unasked
}  // namespace overwrite

// The unzip reader: lists an archive (`Directory`) and extracts the selected entries into
// `UnzipFolder` (`Unzip`). An entry is written to a temporary name beside its target and
// renamed only once its CRC (or, for AE-2 AES entries, its authentication code) checked out;
// entry names that would leave UnzipFolder (absolute paths, drive letters, ".." parts) or hold
// control characters, symbolic links, and entries whose path runs through a link already in
// UnzipFolder are refused by name; no link is ever created or followed. A package is not
// begun when its entries share their bytes or disagree with their local headers, when an
// entry uses a method libzip cannot read, or when its entries need more blocks or files than
// the disk has to spare; a disk that fills up stops the run.
//
// Events are called synchronously on the caller's thread, inside `Directory`/`Unzip`, in
// the order they happen; by-reference arguments carry the handler's answer back. A handler
// that throws stops the run; the exception leaves `Unzip` after the files are cleaned up.
class clsUnzip {
  public:
    struct Events {
        // Raised before each entry with its name; setting bCancel stops the run.
        std::function<void(const QString& sMsg, bool& bCancel)> Cancel;
        // sFile is the existing file; eResponse arrives as overwrite::kNo.
        std::function<void(const QString& sFile, qint32& eResponse)> OverwritePrompt;
        // Put the archive password into sPassword (leading and trailing spaces are removed;
        // an empty answer or bCancel stops the run).
        std::function<void(QString& sPassword, bool& bCancel)> PasswordRequest;
        // One readable line per entry and per failure; lCount is always 1.
        std::function<void(qint32 lCount, const QString& sMsg)> Progress;
    };

    struct Version {
        qint32 major = 0;
        qint32 minor = 0;
        qint32 revision = 0;
        QString extraInfo;
    };

    // `ui`, when given, lets the window handle its events (at most every ~20 ms) while a run
    // extracts; it must outlive this object or be replaced by setUserInteraction.
    explicit clsUnzip(UserInteraction* ui = nullptr);
    ~clsUnzip();
    clsUnzip(const clsUnzip&) = delete;
    clsUnzip& operator=(const clsUnzip&) = delete;

    Events events;
    void setUserInteraction(UserInteraction* ui) { ui_ = ui; }

    // --- properties ----------------------------------------------------------------------
    QString ZipFile() const { return zipFile_; }
    // Also empties the entry list.
    void setZipFile(const QString& v);
    QString UnzipFolder() const { return unzipFolder_; }
    void setUnzipFolder(const QString& v) { unzipFolder_ = v; }
    // An existing file is only replaced when the entry is newer; missing files are written.
    bool ExtractOnlyNewer() const { return onlyNewer_ != 0; }
    void setExtractOnlyNewer(bool v) { onlyNewer_ = v ? 1 : 0; }
    // Spaces in the written file names become underscores.
    bool SpaceToUnderScore() const { return spaceToUnderscore_ != 0; }
    void setSpaceToUnderScore(bool v) { spaceToUnderscore_ = v ? 1 : 0; }
    bool PromptToOverwrite() const { return promptOverwrite_ != 0; }
    void setPromptToOverwrite(bool v) { promptOverwrite_ = v ? 1 : 0; }
    // 0 one line per entry; 1 or more: failures only.
    qint32 MessageLevel() const { return quietLevel_; }
    void setMessageLevel(qint32 eLevel) { quietLevel_ = eLevel; }
    // Verify the selected entries (CRC and password) without writing anything.
    bool TestZip() const { return test_ != 0; }
    void setTestZip(bool v) { test_ = v ? 1 : 0; }
    bool UseFolderNames() const { return folderNames_ != 0; }
    void setUseFolderNames(bool v) { folderNames_ = v ? 1 : 0; }
    bool OverwriteExisting() const { return overwrite_ != 0; }
    void setOverwriteExisting(bool v) { overwrite_ = v ? 1 : 0; }
    // Line-end conversion is not available here: a run with this set fails with a message.
    bool ConvertCRToCRLF() const { return convertLineEnds_ != 0; }
    void setConvertCRToCRLF(bool v) { convertLineEnds_ = v ? 1 : 0; }
    // Whether the selected names match archive entries only in the same letter case.
    bool CaseSensitiveFileNames() const { return caseSensitive_ != 0; }
    void setCaseSensitiveFileNames(bool v) { caseSensitive_ = v ? 1 : 0; }

    // --- listing -------------------------------------------------------------------------
    // Appends one record per file entry of ZipFile (folder entries are not listed); the list
    // is not emptied first. Always returns 0; an unreadable archive adds nothing and is
    // reported through Progress.
    qint32 Directory();
    qint32 FileCount() const { return static_cast<qint32>(entries_.size()); }
    // 1-based; an index outside 1..FileCount throws SessionFailure (error 9).
    QString FileName(qint32 lIndex) const;
    // The part of the entry path before the name, with "\" separators; empty for none.
    QString FileDirectory(qint32 lIndex) const;
    // The compressed size; FileUncompressedSize is the size once extracted. Sizes beyond
    // 32 bits throw SessionFailure (error 6).
    qint32 FileSize(qint32 lIndex) const;
    qint32 FileUncompressedSize(qint32 lIndex) const;
    // FileSize × FileCompressionRatio / 100, truncated; a product beyond 32 bits throws
    // SessionFailure (error 6).
    qint32 FilePackedSize(qint32 lIndex) const;
    // Space saved, in percent of the uncompressed size (negative when the entry grew).
    qint32 FileCompressionRatio(qint32 lIndex) const;
    // Local time, seconds dropped.
    QDateTime FileDate(qint32 lIndex) const;
    quint32 FileCRC(qint32 lIndex) const;
    QString FileCompressionMethod(qint32 lIndex) const;
    bool FileEncrypted(qint32 lIndex) const;
    bool FileSelected(qint32 lIndex) const;
    void setFileSelected(qint32 lIndex, bool bState);

    // --- extraction ----------------------------------------------------------------------
    // The names Unzip passes to select entries: empty when every record is selected (the
    // whole archive), else "folder/name" of each selected record in list order.
    QStringList IncludeNames() const;
    // Extracts (or, with TestZip, verifies) the selected entries. True exactly when every
    // selected entry was written or verified, or deliberately left alone (an existing file
    // kept by the overwrite options or answers, or not older with ExtractOnlyNewer).
    bool Unzip();

    // libzip's version; the extra text is whatever follows the numbers.
    static Version GetVersion();

    // What the last Unzip did, for callers that answer per file; valid until the next Unzip.
    struct RunReport {
        QStringList written;  // the files written, as paths in UnzipFolder, in archive order
        // the entries refused as unsafe, by their names in the archive (control characters
        // escaped, as every message shows them)
        QStringList refused;
        QStringList failures;     // every failure line, with "/" separators, whatever MessageLevel
        bool outOfSpace = false;  // the disk had, or would have had, no room: the run stopped
        // How the entries read whole were protected, each name once in the order met:
        // "none", "ZipCrypto", "AES-128", "AES-192" or "AES-256".
        QStringList ciphers;
    };
    const RunReport& lastRun() const { return lastRun_; }

    struct Entry {
        QString name;
        QString folder;
        qint64 compressedSize = 0;
        qint64 size = 0;
        qint32 ratio = 0;
        QString method;
        QDateTime date;
        quint32 crc = 0;
        bool encrypted = false;
        bool selected = true;
    };

  private:
    friend class UnzipRun;
    const Entry& entry(qint32 lIndex) const;

    UserInteraction* ui_ = nullptr;
    QString zipFile_;
    QString unzipFolder_;
    std::vector<Entry> entries_;
    RunReport lastRun_;
    bool running_ = false;

    qint32 onlyNewer_ = 0;
    qint32 spaceToUnderscore_ = 0;
    qint32 promptOverwrite_ = 0;
    qint32 quietLevel_ = 0;
    qint32 test_ = 0;
    qint32 folderNames_ = 0;
    qint32 overwrite_ = 0;
    qint32 convertLineEnds_ = 0;
    qint32 caseSensitive_ = 0;
};

}  // namespace quillbox
