#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "archive/ZipCipher.h"
#include "core/UserInteraction.h"

namespace quillbox {

// Outcome codes of a zip run. They are the numbers Info-ZIP's zip gives the same failures, so
// that a code in a log line means what a person who knows zip expects.
namespace zipcodes {
inline constexpr qint32 kOk = 0;
inline constexpr qint32 kFormat = 3;  // the existing archive is damaged or not a zip
inline constexpr qint32 kMemory = 4;
inline constexpr qint32 kLogic = 5;       // a library call failed in a way we did not expect
inline constexpr qint32 kAbort = 9;       // cancelled by the person or an event handler
inline constexpr qint32 kTemp = 10;       // the temporary archive could not be made or renamed
inline constexpr qint32 kRead = 11;       // a file to add could not be read
inline constexpr qint32 kNothing = 12;    // no file to add, or a spec that names no file
inline constexpr qint32 kNoArchive = 13;  // the archive to change does not exist
inline constexpr qint32 kWrite = 14;
inline constexpr qint32 kParameters = 16;  // options that cannot be honoured or contradict
}  // namespace zipcodes

// The zip writer: collects file specs and options, and packs them in one run (`Zip`) into
// the archive `ZipFile` with deflate and, when `Encrypt` is set, the classic PKWARE
// encryption that every unzip program opens. A new archive is packed on worker threads, one
// entry each, while the caller's thread writes the entries in order and takes the archive's
// MD5 on the way; it is written to a temporary file and renamed when complete. An existing
// `ZipFile` is updated as Info-ZIP's zip does: entries of the same names are replaced, the
// others kept.
//
// Events are called synchronously on the caller's thread, inside `Zip`/`Delete`, in the
// order they happen; by-reference arguments carry the handler's answer back. The worker
// threads never raise an event. Handlers may throw: the run is then abandoned (no archive is
// left half-written, no worker left running) and the exception leaves `Zip`.
//
// The events of one Zip run come in this order: PasswordRequest (unconfirmed, then
// confirming) when Encrypt is set, CommentRequest when AddComment is set, then for each
// entry as the writer starts on it Progress ("  adding: name") followed by Cancel. Failures
// are reported through Progress at every MessageLevel.
//
// Only one run per object at a time; a run started from inside an event handler of the same
// object is refused.
class clsZip {
  public:
    struct Events {
        // The entry being packed; setting bCancel stops the run (Success becomes False).
        std::function<void(const QString& sMsg, bool& bCancel)> Cancel;
        // Put the password into sPassword. bConfirm is False on the first request of a run
        // and True on the second, which asks to confirm it.
        std::function<void(QString& sPassword, qint32 lMaxPasswordLength, bool bConfirm,
                           bool& bCancel)>
            PasswordRequest;
        // Put the archive comment into sComment (only asked when AddComment is set).
        std::function<void(QString& sComment, bool& bCancel)> CommentRequest;
        // One readable message line: one per entry, in order ("  adding: name"), unless
        // MessageLevel is 1, and one per failure, naming what failed. lCount is always 1.
        std::function<void(qint32 lCount, const QString& sMsg)> Progress;
    };

    // `ui`, when given, lets the window handle its events (at most every ~20 ms) while a
    // run packs; it must outlive this object or be replaced by setUserInteraction.
    explicit clsZip(UserInteraction* ui = nullptr);
    ~clsZip();
    clsZip(const clsZip&) = delete;
    clsZip& operator=(const clsZip&) = delete;

    Events events;
    void setUserInteraction(UserInteraction* ui) { ui_ = ui; }

    // --- properties ----------------------------------------------------------------------
    QString ZipFile() const { return zipFile_; }
    void setZipFile(const QString& v) { zipFile_ = v; }
    // Relative specs are taken relative to this folder (the process's current folder when
    // it is blank). It must exist when it is not blank.
    QString BasePath() const { return basePath_; }
    void setBasePath(const QString& v) { basePath_ = v; }
    bool Encrypt() const { return encrypt_ != 0; }
    void setEncrypt(bool v) { encrypt_ = v ? 1 : 0; }
    // The cipher of an encrypted archive's entries; ZipCrypto unless set.
    ZipCipher Cipher() const { return cipher_; }
    void setCipher(ZipCipher v) { cipher_ = v; }
    bool AddComment() const { return addComment_ != 0; }
    void setAddComment(bool v) { addComment_ = v ? 1 : 0; }
    // Hidden files are those whose name starts with a dot; they are left out of wildcard and
    // folder matches unless this is set. A spec that names a hidden file is always honoured.
    bool IncludeSystemAndHiddenFiles() const { return includeHidden_ != 0; }
    void setIncludeSystemAndHiddenFiles(bool v) { includeHidden_ = v ? 1 : 0; }
    // There are no volume labels here: a run with this set fails with a clear message.
    bool StoreVolumeLabel() const { return storeVolumeLabel_ != 0; }
    void setStoreVolumeLabel(bool v) { storeVolumeLabel_ = v ? 1 : 0; }
    // Directory entries are only written when folder names are stored too.
    bool StoreDirectories() const { return noDirectoryEntries_ == 0; }
    void setStoreDirectories(bool v) { noDirectoryEntries_ = v ? 0 : 1; }
    bool StoreFolderNames() const { return junkFolderNames_ == 0; }
    void setStoreFolderNames(bool v) { junkFolderNames_ = v ? 0 : 1; }
    bool RecurseSubDirs() const { return recurse_ != 0; }
    void setRecurseSubDirs(bool v) { recurse_ = v ? 2 : 0; }
    bool UpdateOnlyIfNewer() const { return update_ != 0; }
    void setUpdateOnlyIfNewer(bool v) { update_ = v ? 1 : 0; }
    bool FreshenFiles() const { return freshen_ != 0; }
    void setFreshenFiles(bool v) { freshen_ = v ? 1 : 0; }
    // 0 verbose, 1 quiet (failures only), 2 normal; any other value changes nothing.
    qint32 MessageLevel() const;
    void setMessageLevel(qint32 eLevel);
    // Text files only: the whole file is converted, so do not set these for images.
    bool ConvertCRLFToLF() const { return crlfToLf_ != 0; }
    void setConvertCRLFToLF(bool v) { crlfToLf_ = v ? 1 : 0; }
    bool ConvertLFToCRLF() const { return lfToCrlf_ != 0; }
    void setConvertLFToCRLF(bool v) { lfToCrlf_ = v ? 1 : 0; }
    bool AllowAppend() const { return grow_ == 1; }
    void setAllowAppend(bool v) { grow_ = v ? 1 : 0; }

    // --- specs ---------------------------------------------------------------------------
    void ClearFileSpecs() { specs_.clear(); }
    // A full path, or a path relative to BasePath; its last part may hold the wildcards
    // * ? [...]. Any number of specs. Always returns 0.
    qint32 AddFileSpec(const QString& sSpec);
    qint32 FileSpecCount() const { return static_cast<qint32>(specs_.size()); }
    // 1-based; an index outside 1..FileSpecCount throws SessionFailure (error 9).
    QString FileSpec(qint32 nIndex) const;

    // --- runs ----------------------------------------------------------------------------
    // Packs the specs into ZipFile. The outcome is in Success/Result; Zip throws only what an
    // event handler threw.
    void Zip();
    bool Success() const { return result_ == zipcodes::kOk; }
    // The code of the last Zip (zipcodes); 0 after creation.
    qint32 Result() const { return result_; }
    // Removes the entries the specs name (entry names, wildcards allowed) from ZipFile.
    // Leaves Result and Success as they were; returns whether it removed what was asked.
    bool Delete();

    // How a new archive is packed. `threads` workers (0: one per core) deflate and encrypt
    // entries; files and packed pieces waiting in memory stay below `inFlightBytes`; a file of
    // up to `wholeEntryBytes` is packed in one piece, a larger one in pieces of `pieceBytes`
    // with its CRC and sizes after its data; sizes and offsets from `zip64From` on are written
    // in their Zip64 form. The defaults suit every package; tests lower the limits to reach
    // the rare paths with small files.
    //
    // `content`, when set, is asked on the worker for each file packed whole before it is read:
    // bytes it returns go into the entry in place of the file's (a copy rewritten in memory,
    // never on disk); nullopt packs the file as it is. It runs on several workers at once and
    // throws SessionFailure to fail the run. An update of an existing archive does not ask it.
    using EntryContent = std::function<std::optional<QByteArray>(const QString& path)>;
    struct Packing {
        int threads = 0;
        qint64 inFlightBytes = qint64(32) << 20;
        qint64 wholeEntryBytes = qint64(8) << 20;
        qint64 pieceBytes = qint64(1) << 20;
        quint64 zip64From = 0xFFFFFFFFu;
        EntryContent content;
    };
    const Packing& packing() const { return packing_; }
    void setPacking(const Packing& packing) { packing_ = packing; }

    // The MD5 (32 lower-case hexadecimal digits) and size of the archive the last Zip wrote,
    // when it wrote a new archive whole; "" and -1 after a failed run or one that updated an
    // existing archive in place (read the file for its digest then).
    QString WrittenMD5() const { return writtenMd5_; }
    qint64 WrittenSize() const { return writtenSize_; }

    // The raw option values behind RecurseSubDirs (0 or 2) and AllowAppend (only exactly 1
    // reads as True).
    qint32 recurseField() const { return recurse_; }
    qint32 appendField() const { return grow_; }
    void setAppendField(qint32 v) { grow_ = v; }

  private:
    friend class ZipRun;

    UserInteraction* ui_ = nullptr;
    QString zipFile_;
    QString basePath_;
    QStringList specs_;
    qint32 result_ = zipcodes::kOk;
    bool running_ = false;
    Packing packing_;
    QString writtenMd5_;
    qint64 writtenSize_ = -1;

    qint32 encrypt_ = 0;
    ZipCipher cipher_ = ZipCipher::ZipCrypto;
    qint32 addComment_ = 0;
    qint32 includeHidden_ = 0;
    qint32 storeVolumeLabel_ = 0;
    qint32 noDirectoryEntries_ = 1;
    qint32 junkFolderNames_ = 1;
    qint32 recurse_ = 0;
    qint32 update_ = 0;
    qint32 freshen_ = 0;
    qint32 verbose_ = 0;
    qint32 quiet_ = 0;
    qint32 crlfToLf_ = 0;
    qint32 lfToCrlf_ = 0;
    qint32 grow_ = 0;
};

}  // namespace quillbox
