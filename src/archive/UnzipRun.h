#pragma once

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "archive/ConfinedFolder.h"
#include "archive/LibzipSupport.h"
#include "archive/clsUnzip.h"

namespace quillbox {

bool isWinZipAes(const zip_stat_t& stat);
// A WinZip AES entry without CRC (AE-2); AE-1 entries carry theirs as well as the code.
bool isAe2(const zip_stat_t& stat);

// One Directory or Unzip of a clsUnzip: the run's answers and flags. Internal to the archive
// layer.
class UnzipRun {
  public:
    explicit UnzipRun(clsUnzip& unzip) : unzip_(unzip), pump_(unzip.ui_) {}
    ~UnzipRun();
    UnzipRun(const UnzipRun&) = delete;
    UnzipRun& operator=(const UnzipRun&) = delete;

    void directory();
    bool extract();

  private:
    // An entry chosen by the include names, with its name as "/"-separated path.
    struct Wanted {
        zip_uint64_t index;
        QString normalized;
    };
    enum class Line { Info, Failure };

    void report(Line kind, const QString& text);
    void refuse(const QString& entry, const QString& why);
    // A failed step of writing; a full disk stops the run.
    void writeFailed(const QString& target, const FolderError& error);
    void cannotOpen(int zipError);

    // The entries the include names select, in archive order; unmatched names are reported
    // at the end of the run.
    std::vector<Wanted> selectEntries(zip_t* archive, bool& allDone);
    // Whatever makes the whole package unfit, before anything is written; false then.
    bool packageFits(zip_t* archive, const std::vector<Wanted>& wanted,
                     const ConfinedFolder* folder);
    // Every wanted entry in a method libzip reads; else the package is refused whole.
    bool methodsReadable(zip_t* archive, const std::vector<Wanted>& wanted);
    bool reportUnmatched();

    bool processEntry(zip_t* archive, zip_uint64_t index, const QString& normalized,
                      const ConfinedFolder* folder);
    bool makeFolderEntry(const QString& normalized, const QString& relative,
                         const ConfinedFolder* folder);
    // Whether an entry may replace what stands at its place; `done` is set when the entry was
    // deliberately left alone.
    bool mayReplace(const zip_stat_t& stat, const QString& normalized, const QString& relative,
                    const ConfinedFolder& folder, bool& done);
    bool keepExisting(const QString& target);
    bool copyEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                   const ConfinedFolder* folder, const QString& relative, const QString& shown);
    // Reads the whole entry into `part` (or only checks it, without one).
    bool copyData(zip_file_t* file, const zip_stat_t& stat,
                  std::optional<ConfinedFolder::PendingFile>& part, const QString& target,
                  const QString& shown);
    // A WinZip AES entry's authentication code over its stored bytes (true for any other
    // entry); needs the password, so it runs once the entry is open.
    bool authenticAes(const zip_stat_t& stat, const QString& shown);
    // The end of an AE-2 entry, where libzip reports a CRC error: true when it is whole (its
    // code was checked before).
    bool wholeAe2(const zip_stat_t& stat, quint64 delivered, const QString& shown);
    archive_detail::ZipFileHandle openEntry(zip_t* archive, zip_uint64_t index, bool encrypted,
                                            const QString& shown);
    bool requestPassword();
    // What the wanted entries take once written against what the disk has, when they do not
    // fit with room to spare; nullopt when they do.
    std::optional<QString> shortOfRoom(zip_t* archive, const std::vector<Wanted>& wanted,
                                       const ConfinedFolder::Room& room) const;

    clsUnzip& unzip_;
    clsUnzip::RunReport& run_ = unzip_.lastRun_;
    archive_detail::OptionalPump pump_;
    std::vector<bool> includeMatched_;
    std::vector<quint64> dataOffsets_;  // of each entry's stored bytes, by index
    bool cancelFlag_ = false;           // the person gave no password: no further requests this run
    bool stopped_ = false;              // the Cancel event stopped the run
    bool reasked_ = false;
    bool passwordProven_ = false;  // an encrypted entry came out whole with password_
    std::optional<QByteArray> password_;
    qint32 standingAnswer_ = 0;  // overwrite::kAll or kNone once given
};

}  // namespace quillbox
