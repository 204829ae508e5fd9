/*
 * Runs one add or delete job for a `clsZip`, reading its options and reporting back through its
 * event callbacks. `add` goes through a fixed order: refuse bad options, resolve the file specs,
 * plan the entries against any existing archive, ask for a password and comment, then hand
 * `entries_` to `LibzipWriter` for an existing archive or `NewArchiveWriter` for a new one. The
 * writers call back into `report`, `startEntry` and `stopRequested`, which share `currentEntry_`,
 * `cancelFlag_` and `cancelAskedFor_`. `cancelFlag_` stays set once any prompt or the Cancel
 * callback sets it. `remove` sends spec matching straight to `LibzipWriter`.
 */
#include "archive/ZipRun.h"

#include <QFileInfo>

#include "archive/LibzipWriter.h"
#include "archive/NewArchiveWriter.h"

namespace quillbox {

using namespace archive_detail;

namespace {

// The password buffer of the zip tools holds 80 bytes; longer answers are cut to that.
constexpr qint32 kMaxPasswordLength = 80;
// The longest progress line passed on to `progressLine`.
constexpr int kMaxMessageLength = 1024;
// Comment cap in UTF-8 bytes, enforced by `askComment`.
constexpr int kMaxCommentBytes = 255;
// The writers look at the pump at least every 5 ms while they wait or write, so pumping from
// 15 ms on keeps every wait of the window within 20 ms.
constexpr int kPumpIntervalMs = 15;

// Integer percentage saved: in 1000 and out 250 give 75, and output larger than input goes
// negative (100 and 120 give -20). An input of 0 gives 0 instead of dividing by zero.
qint64 savedPercent(qint64 in, qint64 out) {
    return in > 0 ? (in - out) * 100 / in : 0;
}

}  // namespace

ZipRun::ZipRun(clsZip& zip) : zip_(zip), pump_(zip.ui_, kPumpIntervalMs) {}

// Prints one line per entry and then the totals. Both are Verbose, so they show only at message
// level 0.
void ZipRun::reportPackedSizes(const std::vector<PackedSize>& entries) {
    qint64 total = 0;
    qint64 compressed = 0;
    for (const PackedSize& entry : entries) {
        report(Line::Verbose, QStringLiteral(" packed: %1 (in=%2) (out=%3) (deflated %4%)")
                                  .arg(entry.name)
                                  .arg(entry.size)
                                  .arg(entry.compressedSize)
                                  .arg(savedPercent(entry.size, entry.compressedSize)));
        total += entry.size;
        compressed += entry.compressedSize;
    }
    report(Line::Verbose, QStringLiteral("total bytes=%1, compressed=%2 -> %3% savings")
                              .arg(total)
                              .arg(compressed)
                              .arg(savedPercent(total, compressed)));
}

// Level 0 shows every line, level 1 hides Verbose and Info, and any other level hides only
// Verbose. Failure lines pass at every level. A line that `progressLine` turns into nothing is not
// sent.
void ZipRun::report(Line kind, const QString& text) {
    const qint32 level = zip_.MessageLevel();
    if ((kind == Line::Verbose && level != 0) || (kind == Line::Info && level == 1)) {
        return;
    }
    if (!zip_.events.Progress) {
        return;
    }
    if (const std::optional<QString> line = progressLine(text, kMaxMessageLength)) {
        zip_.events.Progress(1, *line);
    }
}

// Maps libzip's error to the component's return code. Any code not listed, `ZIP_ER_OK` included,
// becomes `kLogic`.
qint32 ZipRun::failLibzip(const QString& what, int zipError, int systemError) {
    qint32 code = zipcodes::kLogic;
    switch (zipError) {
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_MULTIDISK:
            code = zipcodes::kFormat;
            break;
        case ZIP_ER_MEMORY:
            code = zipcodes::kMemory;
            break;
        case ZIP_ER_CANCELLED:
            code = zipcodes::kAbort;
            break;
        case ZIP_ER_TMPOPEN:
        case ZIP_ER_RENAME:
            code = zipcodes::kTemp;
            break;
        case ZIP_ER_OPEN:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
            code = zipcodes::kRead;
            break;
        case ZIP_ER_WRITE:
        case ZIP_ER_CLOSE:
            code = zipcodes::kWrite;
            break;
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_COMPNOTSUPP:
            code = zipcodes::kParameters;
            break;
        default:
            break;
    }
    return fail(code, what + QStringLiteral(": ") + libzipErrorText(zipError, systemError));
}

LineEnds ZipRun::lineEnds() const {
    // `refuseOptions` refuses both flags at once, so the order of these checks only matters for a
    // run that skipped it.
    if (zip_.ConvertLFToCRLF()) {
        return LineEnds::ToCRLF;
    }
    if (zip_.ConvertCRLFToLF()) {
        return LineEnds::ToLF;
    }
    return LineEnds::Keep;
}

void ZipRun::startEntry(int ordinal) {
    currentEntry_ = ordinal;
    // A negative or out-of-range ordinal still becomes the current entry but reports no line.
    if (ordinal >= 0 && static_cast<std::size_t>(ordinal) < entries_.size()) {
        report(Line::Info, entries_[static_cast<std::size_t>(ordinal)].line);
    }
}

// Asks the Cancel callback at most once per entry: `cancelAskedFor_` remembers the last entry
// asked about. Before any entry starts, nothing is asked. A cancel once given makes every later
// call return true.
bool ZipRun::stopRequested() {
    if (cancelFlag_) {
        return true;
    }
    if (currentEntry_ < 0 || cancelAskedFor_ == currentEntry_) {
        return false;
    }
    cancelAskedFor_ = currentEntry_;
    bool cancel = false;
    if (zip_.events.Cancel) {
        const auto ordinal = static_cast<std::size_t>(currentEntry_);
        zip_.events.Cancel(
            ordinal < entries_.size() ? entries_[ordinal].file->entryName : QString(), cancel);
    }
    cancelFlag_ = cancel;
    return cancel;
}

std::optional<QDir> ZipRun::baseFolder() const {
    // A blank base path means the current directory. A named one that does not exist gives
    // nullopt.
    if (trimSpaces(zip_.basePath_).isEmpty()) {
        return QDir::current();
    }
    QDir base(zip_.basePath_);
    if (!base.exists()) {
        return std::nullopt;
    }
    return base;
}

std::optional<qint32> ZipRun::refuseOptions() {
    // Checks run in this order and the first failure decides the return code.
    if (trimSpaces(zip_.zipFile_).isEmpty()) {
        return fail(zipcodes::kNoArchive, QStringLiteral("zip error: ZipFile is empty"));
    }
    if (zip_.StoreVolumeLabel()) {
        return fail(zipcodes::kParameters,
                    QStringLiteral("zip error: StoreVolumeLabel cannot be honoured: this system "
                                   "has no volume labels"));
    }
    if (zip_.ConvertCRLFToLF() && zip_.ConvertLFToCRLF()) {
        return fail(zipcodes::kParameters,
                    QStringLiteral("zip error: ConvertCRLFToLF and ConvertLFToCRLF contradict "
                                   "each other"));
    }
    if (!baseFolder()) {
        return fail(zipcodes::kParameters,
                    QStringLiteral("zip error: BasePath not found: %1").arg(zip_.basePath_));
    }
    if (zip_.specs_.isEmpty()) {
        return fail(
            zipcodes::kNothing,
            QStringLiteral("zip error: Nothing to do! (no file specs for %1)").arg(zip_.zipFile_));
    }
    return std::nullopt;
}

std::optional<qint32> ZipRun::collectFiles(std::vector<FileToAdd>& files) {
    SpecOptions options;
    // Dereferenced unchecked: `add` runs `refuseOptions` first, which refuses a missing base
    // folder.
    options.base = *baseFolder();
    options.recurse = zip_.RecurseSubDirs();
    options.folderNames = zip_.StoreFolderNames();
    options.includeHidden = zip_.IncludeSystemAndHiddenFiles();
    options.archive = QFileInfo(zip_.zipFile_).canonicalFilePath();
    // Passes `pumpIfDue` so the window keeps being pumped while the specs are resolved.
    SpecResolution resolution = resolveSpecs(zip_.specs_, options, [this] { pumpIfDue(); });
    for (const QString& line : std::as_const(resolution.failures)) {
        report(Line::Failure, line);
    }
    // One unresolved spec stops the whole run before anything is written.
    if (!resolution.failures.isEmpty()) {
        return fail(zipcodes::kNothing,
                    QStringLiteral("zip error: not every file spec names a file; nothing was "
                                   "written to %1")
                        .arg(zip_.zipFile_));
    }
    const QStringList repeated = repeatedNames(resolution.files);
    for (const QString& line : repeated) {
        report(Line::Failure, line);
    }
    // Duplicate entry names are reported line by line and return `kParameters` without a `fail`
    // message.
    if (!repeated.isEmpty()) {
        return zipcodes::kParameters;
    }
    files = std::move(resolution.files);
    return std::nullopt;
}

std::vector<PlannedEntry> ZipRun::planEntries(zip_t* archive,
                                              const std::vector<FileToAdd>& files) const {
    // Freshen replaces older entries only, update also adds new names, and otherwise every
    // file is added or replaces its entry.
    std::vector<PlannedEntry> entries;
    for (const FileToAdd& file : files) {
        const QByteArray name = file.entryName.toUtf8();
        // A null archive (a new file) makes every index -1, so each file is planned as an
        // addition.
        const zip_int64_t index =
            archive != nullptr ? zip_name_locate(archive, name.constData(), 0) : -1;
        bool newer = true;
        if (index >= 0) {
            zip_stat_t stat;
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
                (stat.valid & ZIP_STAT_MTIME) != 0) {
                // Archive times have a two-second grain.
                newer = file.modified > static_cast<qint64>(stat.mtime) + 1;
            }
        }
        // Freshen skips new names and entries that are not newer, and update skips only existing
        // entries that are not newer. Without either, every file is kept.
        if (zip_.FreshenFiles() && (index < 0 || !newer)) {
            continue;
        }
        if (zip_.UpdateOnlyIfNewer() && index >= 0 && !newer) {
            continue;
        }
        const QString verb =
            index >= 0 ? QStringLiteral("updating: ") : QStringLiteral("  adding: ");
        // Each planned entry points into `files`, so that vector must stay alive and unresized
        // while the plan is used.
        entries.push_back({&file, verb + file.entryName});
    }
    return entries;
}

ZipRun::PasswordOutcome ZipRun::askPassword(QByteArray& password) {
    QByteArray first;
    // The second round sets `confirmFlag_` so the callback can ask for confirmation. Both answers
    // are trimmed and cut to 80 bytes before they are compared.
    for (int round = 0; round < 2; ++round) {
        if (cancelFlag_) {
            return PasswordOutcome::Cancelled;
        }
        QString answer;
        bool cancel = false;
        if (zip_.events.PasswordRequest) {
            zip_.events.PasswordRequest(answer, kMaxPasswordLength, confirmFlag_, cancel);
        }
        answer = trimSpaces(answer);
        // An empty answer counts as cancelling and sets the lasting `cancelFlag_`.
        if (answer.isEmpty() || cancel) {
            cancelFlag_ = true;
            return PasswordOutcome::Cancelled;
        }
        confirmFlag_ = true;
        const QByteArray bytes = passwordBytes(answer, kMaxPasswordLength);
        if (round == 0) {
            first = bytes;
        } else if (bytes != first) {
            return PasswordOutcome::Mismatch;
        }
    }
    password = first;
    return PasswordOutcome::Given;
}

// Nullopt when encryption is off or a password was confirmed, else the failure code.
std::optional<qint32> ZipRun::obtainPassword(QByteArray& password) {
    if (!zip_.Encrypt()) {
        return std::nullopt;
    }
    switch (askPassword(password)) {
        case PasswordOutcome::Given:
            return std::nullopt;
        case PasswordOutcome::Cancelled:
            return fail(zipcodes::kAbort,
                        QStringLiteral("zip error: no password given; nothing was written to %1")
                            .arg(zip_.zipFile_));
        case PasswordOutcome::Mismatch:
            break;
    }
    return fail(zipcodes::kParameters,
                QStringLiteral("zip error: password verification failed; nothing was written "
                               "to %1")
                    .arg(zip_.zipFile_));
}

std::optional<QByteArray> ZipRun::askComment() {
    QString comment;
    // Once the run is cancelled, the callback is not asked, and the empty comment then cancels
    // again.
    bool cancel = cancelFlag_;
    if (!cancel && zip_.events.CommentRequest) {
        zip_.events.CommentRequest(comment, cancel);
    }
    comment = trimSpaces(comment);
    if (comment.isEmpty() || cancel) {
        cancelFlag_ = true;
        return std::nullopt;
    }
    // Archive comments are written as UTF-8 (plain ASCII reads the same): cut whole characters.
    QByteArray bytes = comment.toUtf8();
    // Chops one character at a time until the UTF-8 fits. 254 ASCII bytes followed by "é" make 256
    // bytes, and one chop leaves 254.
    while (bytes.size() > kMaxCommentBytes) {
        comment.chop(1);
        bytes = comment.toUtf8();
    }
    return bytes;
}

qint32 ZipRun::add() {
    if (const std::optional<qint32> refused = refuseOptions()) {
        return *refused;
    }
    std::vector<FileToAdd> files;
    if (const std::optional<qint32> failed = collectFiles(files)) {
        return *failed;
    }
    const QString zipFile = zip_.zipFile_;
    // Whether the archive exists decides between updating through libzip and writing a new file.
    const bool update = QFileInfo::exists(zipFile);
    if (zip_.FreshenFiles() && !update) {
        return fail(
            zipcodes::kNoArchive,
            QStringLiteral("zip error: nothing to freshen: %1 does not exist").arg(zipFile));
    }
    ZipHandle archive;
    if (update) {
        int zipError = ZIP_ER_OK;
        archive = openArchive(zipFile, ZIP_CREATE, zipError);
        if (!archive) {
            return failLibzip(QStringLiteral("zip error: could not open %1").arg(zipFile),
                              zipError);
        }
    }
    entries_ = planEntries(archive.get(), files);
    // An empty plan ends the run as up to date before any password or comment is asked.
    if (entries_.empty()) {
        report(Line::Info, QStringLiteral("zip: %1 is up to date").arg(zipFile));
        return zipcodes::kOk;
    }
    QByteArray password;
    if (const std::optional<qint32> refused = obtainPassword(password)) {
        return *refused;
    }
    std::optional<QByteArray> comment;
    if (zip_.AddComment()) {
        comment = askComment();
        if (!comment) {
            return fail(zipcodes::kAbort,
                        QStringLiteral("zip error: no comment given; nothing was written to %1")
                            .arg(zipFile));
        }
    }
    if (update) {
        LibzipWriter writer(*this);
        return writer.write(std::move(archive), entries_, password, comment);
    }
    return writeNew(password, comment);
}

qint32 ZipRun::writeNew(QByteArray& password, const std::optional<QByteArray>& comment) {
    NewArchiveWriter writer(*this);
    const qint32 code = writer.write(entries_, password, comment);
    // The password bytes are overwritten once writing ends. The digest and size of the written
    // file are kept only on success.
    password.fill('\0');
    if (code == zipcodes::kOk) {
        zip_.writtenMd5_ = writer.md5();
        zip_.writtenSize_ = writer.size();
    }
    return code;
}

bool ZipRun::remove() {
    const QString zipFile = zip_.zipFile_;
    // Returns false after recording `kNoArchive` when the name is blank or no such file exists.
    if (trimSpaces(zipFile).isEmpty() || !QFileInfo::exists(zipFile)) {
        fail(zipcodes::kNoArchive,
             QStringLiteral("zip error: archive to delete from not found: %1").arg(zipFile));
        return false;
    }
    LibzipWriter writer(*this);
    return writer.removeMatching(zip_.specs_);
}

}  // namespace quillbox
