#pragma once

#include <zip.h>

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "archive/LibzipSupport.h"
#include "archive/LineEnds.h"
#include "archive/ZipSpecs.h"
#include "archive/clsZip.h"

namespace quillbox {

namespace archive_detail {

// One entry a run writes, in archive order, with the line that announces it.
struct PlannedEntry {
    const FileToAdd* file = nullptr;
    QString line;  // "  adding: name" or "updating: name"
};

}  // namespace archive_detail

// One Zip or Delete of a clsZip, on the caller's thread: the checks and questions every run
// shares, the events to the caller, and the writer that does the work. The writers report
// through it, so that every line and event of a run follows one set of rules.
class ZipRun {
  public:
    explicit ZipRun(clsZip& zip);
    ZipRun(const ZipRun&) = delete;
    ZipRun& operator=(const ZipRun&) = delete;

    qint32 add();
    bool remove();

    // --- for the writers ---------------------------------------------------------------------
    enum class Line { Verbose, Info, Failure };
    const clsZip& zip() const { return zip_; }
    void report(Line kind, const QString& text);
    // The sizes of the packed entries and their totals, as verbose lines (the message level
    // decides whether they go out).
    struct PackedSize {
        QString name;
        qint64 size = 0;
        qint64 compressedSize = 0;
    };
    void reportPackedSizes(const std::vector<PackedSize>& entries);
    qint32 fail(qint32 code, const QString& text) {
        report(Line::Failure, text);
        return code;
    }
    qint32 failLibzip(const QString& what, int zipError, int systemError = 0);
    archive_detail::LineEnds lineEnds() const;
    // The writer starts on entry `ordinal`: its line goes out as Progress.
    void startEntry(int ordinal);
    // Asks the Cancel event once per started entry; true once the run must stop.
    bool stopRequested();
    bool cancelled() const { return cancelFlag_; }
    // May throw what the window's pump throws (OperationCancelled).
    void pumpIfDue() { pump_.pumpIfDue(); }

  private:
    enum class PasswordOutcome { Given, Cancelled, Mismatch };

    std::optional<qint32> refuseOptions();
    std::optional<QDir> baseFolder() const;
    std::optional<qint32> collectFiles(std::vector<archive_detail::FileToAdd>& files);
    std::vector<archive_detail::PlannedEntry> planEntries(
        zip_t* archive, const std::vector<archive_detail::FileToAdd>& files) const;
    std::optional<qint32> obtainPassword(QByteArray& password);
    PasswordOutcome askPassword(QByteArray& password);
    // The comment as the archive stores it; nullopt when the person gave none.
    std::optional<QByteArray> askComment();
    // A new archive, packed on worker threads; the password is wiped afterwards.
    qint32 writeNew(QByteArray& password, const std::optional<QByteArray>& comment);

    clsZip& zip_;
    archive_detail::OptionalPump pump_;
    bool cancelFlag_ = false;
    bool confirmFlag_ = false;
    std::vector<archive_detail::PlannedEntry> entries_;
    int currentEntry_ = -1;
    int cancelAskedFor_ = -1;
};

}  // namespace quillbox
