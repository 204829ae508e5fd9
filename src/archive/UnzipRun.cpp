/*
 * Drives one listing, test or extraction of a zip archive through libzip. directory() only fills
 * the entry list. extract() opens the archive, selects the wanted entries by include name, and
 * checks the whole package with packageFits() before anything is written. It then processes the
 * entries in order until a cancel or a full disk. Each entry goes through name checks, overwrite
 * rules, opening with password prompts, and a bounded copy into a pending file that is committed
 * only after the data read without error. Failures collect in run_ and go out through the Progress
 * event, and the password bytes are cleared when the object is destroyed.
 */
#include "archive/UnzipRun.h"

#include <QDir>
#include <algorithm>

#include "core/ProcessHardening.h"
#include "support/PrintableText.h"

namespace quillbox {

using namespace archive_detail;

namespace {

// Length limit passed to progressLine for every message and cancel text.
constexpr int kMaxMessageLength = 32000;
// A typed password is turned into at most this many bytes.
constexpr int kMaxPasswordBytes = 254;
// Entry data is read in blocks of 256 KiB, and the event pump gets a chance after each block.
constexpr qint64 kCopyBlock = 256 * 1024;

// Why an entry may not be written, or empty when it may. Entry names come from whoever made
// the archive: none of them may place a file outside the extraction folder.
QString refusal(zip_t* archive, zip_uint64_t index, const QString& normalized) {
    if (normalized.isEmpty()) {
        return QStringLiteral("the entry has no name");
    }
    if (hasControlCharacter(normalized)) {
        // A line break or tab in a file name breaks every list and log that shows it.
        return QStringLiteral("the name holds a control character");
    }
    if (normalized.startsWith(u'/')) {
        return QStringLiteral("an absolute path");
    }
    // Refuses names such as "C:x" or "d:/x", whose second character is a colon after a letter.
    if (normalized.size() >= 2 && normalized[1] == u':' && normalized[0].isLetter()) {
        return QStringLiteral("a drive letter");
    }
    // Only whole path parts count, so "a/../x" is refused while "a..b/x" passes.
    if (normalized.split(u'/').contains(QStringLiteral(".."))) {
        return QStringLiteral("a \"..\" part would leave the extraction folder");
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // For Unix entries the high 16 bits of the external attributes hold the file mode, and type
    // bits 0120000 mark a symbolic link. Entries made on other systems, or whose attributes cannot
    // be read, pass this check.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000U) == 0120000U) {
        return QStringLiteral("a symbolic link");
    }
    return {};
}

// Gives the cipher label collected in run_.ciphers: "none" for plain entries and "unknown" for any
// other method.
QString cipherName(const zip_stat_t& stat) {
    if (!entryEncrypted(stat)) {
        return QStringLiteral("none");
    }
    switch (stat.encryption_method) {
        case ZIP_EM_TRAD_PKWARE:
            return QStringLiteral("ZipCrypto");
        case ZIP_EM_AES_128:
            return QStringLiteral("AES-128");
        case ZIP_EM_AES_192:
            return QStringLiteral("AES-192");
        case ZIP_EM_AES_256:
            return QStringLiteral("AES-256");
        default:
            return QStringLiteral("unknown");
    }
}

}  // namespace

UnzipRun::~UnzipRun() {
    if (password_) {
        clearSecret(*password_);
    }
}

void UnzipRun::report(Line kind, const QString& text) {
    // Failures are always recorded in run_.failures, even when quiet. Info lines are dropped
    // whenever quietLevel_ is non-zero. If progressLine yields nothing, no event is raised.
    if (kind == Line::Failure) {
        run_.failures << text;
    } else if (unzip_.quietLevel_ != 0) {
        return;
    }
    if (!unzip_.events.Progress) {
        return;
    }
    if (const std::optional<QString> line = progressLine(text, kMaxMessageLength)) {
        unzip_.events.Progress(1, *line);
    }
}

void UnzipRun::refuse(const QString& entry, const QString& why) {
    const QString shown = printableText(entry);
    run_.refused << shown;
    report(Line::Failure, QStringLiteral("error: refused entry \"%1\": %2").arg(shown, why));
}

void UnzipRun::writeFailed(const QString& target, const FolderError& error) {
    // A full disk sets outOfSpace, which ends extract()'s loop before the next entry.
    if (error.noSpace()) {
        run_.outOfSpace = true;
    }
    report(Line::Failure, QStringLiteral("error: cannot write %1: %2").arg(target, error.text));
}

void UnzipRun::cannotOpen(int zipError) {
    report(Line::Failure, QStringLiteral("error: cannot open zipfile %1: %2")
                              .arg(unzip_.zipFile_, libzipErrorText(zipError)));
}

void UnzipRun::directory() {
    int zipError = ZIP_ER_OK;
    ZipHandle archive = openArchive(unzip_.zipFile_, ZIP_RDONLY, zipError);
    if (!archive) {
        cannotOpen(zipError);
        return;
    }
    // A negative count, meaning an error, leaves the loop unrun and the list unchanged.
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            continue;
        }
        QString path = QString::fromUtf8(stat.name);
        // Shown with backslashes, and split at the last one. "docs/a.txt" gives name "a.txt" in
        // folder "docs", while "docs/" gives an empty name and is skipped.
        path.replace(u'/', u'\\');
        const qsizetype cut = path.lastIndexOf(u'\\');
        clsUnzip::Entry entry;
        entry.name = path.mid(cut + 1);
        if (entry.name.isEmpty()) {
            continue;  // a folder entry
        }
        entry.folder = cut >= 0 ? path.left(cut) : QString();
        entry.compressedSize = static_cast<qint64>(stat.comp_size);
        entry.size = static_cast<qint64>(stat.size);
        // The ratio is the percentage saved, rounded. A size of 1000 with 250 compressed gives 75,
        // a compressed size bigger than the size gives a negative ratio, and an empty entry gives
        // 0.
        entry.ratio = entry.size > 0 ? static_cast<qint32>(qRound64(
                                           static_cast<double>(entry.size - entry.compressedSize) *
                                           100.0 / static_cast<double>(entry.size)))
                                     : 0;
        entry.method = methodName(stat.comp_method);
        QDateTime date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(stat.mtime));
        // Seconds are dropped, keeping only the hour and minute of the local time.
        date.setTime(QTime(date.time().hour(), date.time().minute()));
        entry.date = date;
        entry.crc = stat.crc;
        entry.encrypted = entryEncrypted(stat);
        entry.selected = true;
        unzip_.entries_.push_back(entry);
    }
}

bool UnzipRun::requestPassword() {
    // Once the user has cancelled, no prompt is shown again in this run.
    if (cancelFlag_) {
        return false;
    }
    QString answer;
    bool cancel = false;
    if (unzip_.events.PasswordRequest) {
        unzip_.events.PasswordRequest(answer, cancel);
    }
    answer = trimSpaces(answer);
    // An empty answer counts as a cancel. cancelFlag_ then makes every later encrypted entry skip
    // without asking.
    if (answer.isEmpty() || cancel) {
        cancelFlag_ = true;
        return false;
    }
    password_ = passwordBytes(answer, kMaxPasswordBytes);
    return true;
}

ZipFileHandle UnzipRun::openEntry(zip_t* archive, zip_uint64_t index, bool encrypted,
                                  const QString& shown) {
    // The password is asked for at the first encrypted entry and reused for all the entries after
    // it.
    if (encrypted && !password_ && !requestPassword()) {
        report(Line::Failure, QStringLiteral("skipping: %1  unable to get password").arg(shown));
        return nullptr;
    }
    for (;;) {
        // The error is cleared first, so the code read after a failed open belongs to this
        // attempt.
        zip_error_clear(archive);
        ZipFileHandle file(zip_fopen_index_encrypted(archive, index, 0,
                                                     encrypted ? password_->constData() : nullptr));
        if (file) {
            return file;
        }
        const int code = zip_error_code_zip(zip_get_error(archive));
        if (code != ZIP_ER_WRONGPASSWD) {
            report(Line::Failure,
                   QStringLiteral("error: cannot read %1: %2").arg(shown, libzipErrorText(code)));
            return nullptr;
        }
        if (passwordProven_) {
            // The same password opened an earlier entry whole: this entry's own check is what
            // is wrong, not the password.
            report(Line::Failure,
                   QStringLiteral("error: %1  damaged: its password check fails with the password "
                                  "that opened the other entries")
                       .arg(shown));
            return nullptr;
        }
        // One more request per run for a rejected password, as a person may mistype once.
        if (!reasked_) {
            // After a rejected password, a fresh answer loops back for another try. A cancelled
            // re-ask falls through to "incorrect password", and later rejections get no more
            // prompts.
            reasked_ = true;
            if (requestPassword()) {
                continue;
            }
        }
        report(Line::Failure, QStringLiteral("skipping: %1  incorrect password").arg(shown));
        return nullptr;
    }
}

bool UnzipRun::keepExisting(const QString& target) {
    // The settings are checked in order: OverwriteExisting wins, then no prompting means keep,
    // then a standing All or None answer from an earlier prompt. Only after those is the user
    // asked. Without a handler the response stays kNo, so the file is kept.
    if (unzip_.OverwriteExisting()) {
        return false;
    }
    if (!unzip_.PromptToOverwrite()) {
        return true;
    }
    if (standingAnswer_ == overwrite::kAll) {
        return false;
    }
    if (standingAnswer_ == overwrite::kNone) {
        return true;
    }
    qint32 response = overwrite::kNo;
    if (unzip_.events.OverwritePrompt) {
        unzip_.events.OverwritePrompt(target, response);
    }
    // Only All and None persist for later files; Yes and No apply to this file alone.
    if (response == overwrite::kAll || response == overwrite::kNone) {
        standingAnswer_ = response;
    }
    return !(response == overwrite::kYes || response == overwrite::kAll);
}

bool UnzipRun::copyData(zip_file_t* file, const zip_stat_t& stat,
                        std::optional<ConfinedFolder::PendingFile>& part, const QString& target,
                        const QString& shown) {
    // libzip checks an entry's size only at its end: a package that understates it would
    // otherwise be written on and on, past what the free-space check allowed for.
    const bool sizeKnown = (stat.valid & ZIP_STAT_SIZE) != 0;
    quint64 total = 0;
    std::vector<char> buffer(static_cast<std::size_t>(kCopyBlock));
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file));
            // AE-2 entries store a CRC of 0, so libzip reports a CRC error at the end even for a
            // whole entry. That case is judged by length alone.
            if (code == ZIP_ER_CRC && isAe2(stat)) {
                return wholeAe2(stat, total, shown);
            }
            report(
                Line::Failure,
                code == ZIP_ER_CRC
                    ? QStringLiteral("error: %1  bad CRC (damaged, or a wrong password)").arg(shown)
                    : QStringLiteral("error: %1  %2")
                          .arg(shown, libzipErrorText(zip_file_get_error(file))));
            return false;
        }
        // zip_fread returns 0 at the end of the data.
        if (got == 0) {
            return true;
        }
        total += static_cast<quint64>(got);
        // Checked before writing, so a block that takes the total past the stated size is never
        // written. With a stated size of 100 and a first block of 300 bytes, nothing reaches the
        // disk.
        if (sizeKnown && total > stat.size) {
            report(Line::Failure,
                   QStringLiteral("error: %1  damaged: holds more data than the archive says "
                                  "(%2 bytes)")
                       .arg(shown)
                       .arg(stat.size));
            return false;
        }
        // In test mode there is no pending file, so the data is only read and checked.
        if (part) {
            if (const std::optional<FolderError> error = part->write(buffer.data(), got)) {
                writeFailed(target, *error);
                return false;
            }
        }
        pump_.pumpIfDue();
    }
}

bool UnzipRun::copyEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                         const ConfinedFolder* folder, const QString& relative,
                         const QString& shown) {
    // An AES entry's authentication code is checked after a successful open and before any data is
    // copied.
    ZipFileHandle file = openEntry(archive, index, entryEncrypted(stat), shown);
    if (!file || !authenticAes(stat, shown)) {
        return false;
    }
    // Written beside its target under a hidden name and renamed only once the CRC checked
    // out; until then the temporary file is removed with this object.
    const QString target = folder != nullptr ? folder->filePath(relative) : QString();
    FolderError createError;
    std::optional<ConfinedFolder::PendingFile> part =
        folder != nullptr ? folder->create(relative, createError) : std::nullopt;
    if (folder != nullptr && !part) {
        if (createError.blockedByLink()) {
            refuse(shown, createError.text);
        } else {
            writeFailed(target, createError);
        }
        return false;
    }
    if (!copyData(file.get(), stat, part, target, shown)) {
        return false;
    }
    // Set only after an encrypted entry was read whole, so a later password rejection in openEntry
    // is reported as damage to that entry.
    passwordProven_ = passwordProven_ || entryEncrypted(stat);
    // Each cipher name is recorded once, in the order first met.
    if (const QString cipher = cipherName(stat); !run_.ciphers.contains(cipher)) {
        run_.ciphers << cipher;
    }
    if (!part) {
        report(Line::Info, QStringLiteral("    testing: %1   OK").arg(shown));
        return true;
    }
    // The entry's time is applied only when libzip reports it as valid.
    const std::optional<qint64> modified =
        (stat.valid & ZIP_STAT_MTIME) != 0 ? std::optional<qint64>(stat.mtime) : std::nullopt;
    if (const std::optional<FolderError> error = part->commit(modified)) {
        writeFailed(target, *error);
        return false;
    }
    // Paths are listed as written only after the commit succeeded.
    run_.written << target;
    report(Line::Info, (stat.comp_method == ZIP_CM_STORE ? QStringLiteral(" extracting: ")
                                                         : QStringLiteral("  inflating: ")) +
                           shown);
    return true;
}

bool UnzipRun::makeFolderEntry(const QString& normalized, const QString& relative,
                               const ConfinedFolder* folder) {
    // In test mode, or without folder names, a folder entry creates nothing and counts as done.
    if (folder == nullptr || !unzip_.UseFolderNames()) {
        return true;
    }
    const std::optional<FolderError> error = folder->makeFolders(relative);
    if (!error) {
        return true;
    }
    if (error->blockedByLink()) {
        refuse(normalized, error->text);
    } else {
        report(Line::Failure, QStringLiteral("error: cannot create folder %1: %2")
                                  .arg(folder->filePath(relative), error->text));
    }
    return false;
}

bool UnzipRun::mayReplace(const zip_stat_t& stat, const QString& normalized,
                          const QString& relative, const ConfinedFolder& folder, bool& done) {
    const QString target = folder.filePath(relative);
    ConfinedFolder::Node existing;
    if (const std::optional<FolderError> error = folder.look(relative, existing)) {
        if (error->blockedByLink()) {
            refuse(normalized, error->text);
        } else {
            report(Line::Failure,
                   QStringLiteral("error: cannot create %1: %2").arg(target, error->text));
        }
        return false;
    }
    // An existing folder at the target cannot be replaced by a file, so the entry fails.
    if (existing.kind == ConfinedFolder::Kind::Folder) {
        report(Line::Failure,
               QStringLiteral("error: cannot create %1: a folder of that name exists").arg(target));
        return false;
    }
    if (existing.kind == ConfinedFolder::Kind::Missing) {
        return true;
    }
    // A link there is an existing file like any other: replacing it replaces the link.
    if (unzip_.ExtractOnlyNewer() && (stat.valid & ZIP_STAT_MTIME) != 0 &&
        static_cast<qint64>(stat.mtime) <= existing.modified + 1) {
        report(Line::Info, QStringLiteral("skipping: %1 (not newer)").arg(relative));
        // done marks a deliberate skip, so processEntry returns success for it.
        done = true;
        return false;
    }
    if (keepExisting(target)) {
        report(Line::Info, QStringLiteral("skipping: %1 (exists)").arg(relative));
        done = true;
        return false;
    }
    return true;
}

bool UnzipRun::processEntry(zip_t* archive, zip_uint64_t index, const QString& normalized,
                            const ConfinedFolder* folder) {
    bool cancel = false;
    if (unzip_.events.Cancel) {
        // A message text like every other, with the separators every message line shows.
        const QString shown = printableText(normalized);
        // The Cancel event is raised before each entry, with its printable name.
        unzip_.events.Cancel(progressLine(shown, kMaxMessageLength).value_or(shown), cancel);
    }
    if (cancel) {
        // stopped_ ends extract()'s loop, which then reports the cancel and returns false.
        stopped_ = true;
        return false;
    }
    const QString why = refusal(archive, index, normalized);
    if (!why.isEmpty()) {
        refuse(normalized, why);
        return false;
    }
    // With folder names, the path is cleaned ("a//b/./c" becomes "a/b/c"); without them, only the
    // last part is kept. ".." parts were already refused. Spaces are replaced after this step.
    QString relative =
        unzip_.UseFolderNames() ? QDir::cleanPath(normalized) : normalized.section(u'/', -1);
    if (unzip_.SpaceToUnderScore()) {
        relative.replace(u' ', u'_');
    }
    // Names ending in '/' are folder entries and are handled before any stat.
    if (normalized.endsWith(u'/')) {
        return makeFolderEntry(normalized, relative, folder);
    }
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
        report(Line::Failure, QStringLiteral("error: cannot read %1: %2")
                                  .arg(normalized, libzipErrorText(zip_get_error(archive))));
        return false;
    }
    // In test mode the entry's normalized name is what is shown, and nothing is written.
    if (folder == nullptr) {
        return copyEntry(archive, index, stat, nullptr, QString(), normalized);
    }
    bool done = false;
    if (!mayReplace(stat, normalized, relative, *folder, done)) {
        // If mayReplace returned false, done tells a skip (success) from a failure.
        return done;
    }
    return copyEntry(archive, index, stat, folder, relative, relative);
}

std::vector<UnzipRun::Wanted> UnzipRun::selectEntries(zip_t* archive, bool& allDone) {
    const QStringList includes = unzip_.IncludeNames();
    const Qt::CaseSensitivity matching =
        unzip_.CaseSensitiveFileNames() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // One flag per include name, reset each time entries are selected.
    includeMatched_.assign(static_cast<std::size_t>(includes.size()), false);
    std::vector<Wanted> wanted;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive, index, 0);
        if (raw == nullptr) {
            report(Line::Failure, QStringLiteral("error: entry %1: %2")
                                      .arg(i + 1)
                                      .arg(libzipErrorText(zip_get_error(archive))));
            allDone = false;
            continue;
        }
        QString normalized = QString::fromUtf8(raw);
        // Backslashes become '/' before matching, so "a\\b" matches an include of "a/b".
        normalized.replace(u'\\', u'/');
        // An empty include list selects every entry. Each include must match the whole name, and
        // one entry may mark several includes.
        bool match = includes.isEmpty();
        for (qsizetype n = 0; n < includes.size(); ++n) {
            if (QString::compare(includes[n], normalized, matching) == 0) {
                includeMatched_[static_cast<std::size_t>(n)] = true;
                match = true;
            }
        }
        if (match) {
            wanted.push_back({index, normalized});
        }
    }
    return wanted;
}

bool UnzipRun::reportUnmatched() {
    const QStringList includes = unzip_.IncludeNames();
    bool allMatched = true;
    for (qsizetype n = 0; n < includes.size(); ++n) {
        if (!includeMatched_[static_cast<std::size_t>(n)]) {
            report(Line::Failure,
                   QStringLiteral("caution: filename not matched:  %1").arg(includes[n]));
            allMatched = false;
        }
    }
    return allMatched;
}

bool UnzipRun::extract() {
    // Refused before the archive is even opened, so nothing is partly extracted.
    if (unzip_.ConvertCRToCRLF()) {
        report(Line::Failure, QStringLiteral("error: ConvertCRToCRLF cannot be honoured here; "
                                             "nothing was extracted"));
        return false;
    }
    const bool anySelected = std::any_of(unzip_.entries_.begin(), unzip_.entries_.end(),
                                         [](const clsUnzip::Entry& e) { return e.selected; });
    if (!unzip_.entries_.empty() && !anySelected) {
        // Every record deselected: an empty include list would mean the whole archive.
        report(Line::Info, QStringLiteral("unzip: no entry selected"));
        return true;
    }
    int zipError = ZIP_ER_OK;
    ZipHandle archive = openArchive(unzip_.zipFile_, ZIP_RDONLY, zipError);
    if (!archive) {
        cannotOpen(zipError);
        return false;
    }
    std::optional<ConfinedFolder> folder;
    if (!unzip_.TestZip()) {
        // The destination defaults to the current directory. Test mode makes no folder, so
        // copyEntry only reads.
        folder.emplace(unzip_.unzipFolder_.isEmpty() ? QDir::currentPath() : unzip_.unzipFolder_);
        if (folder->failure()) {
            report(Line::Failure, QStringLiteral("error: ") + folder->failure()->text);
            return false;
        }
    }
    bool allDone = true;
    const std::vector<Wanted> wanted = selectEntries(archive.get(), allDone);
    const ConfinedFolder* into = folder ? &*folder : nullptr;
    // The whole package is checked before its first entry is touched. A failure here writes
    // nothing.
    if (!packageFits(archive.get(), wanted, into)) {
        return false;
    }
    for (const Wanted& w : wanted) {
        // A full disk stops the remaining entries, but entries that already failed do not.
        if (stopped_ || run_.outOfSpace) {
            break;
        }
        pump_.pumpIfDue();
        // processEntry comes before && so every entry is still processed after an earlier failure.
        allDone = processEntry(archive.get(), w.index, w.normalized, into) && allDone;
    }
    if (stopped_) {
        report(Line::Failure, QStringLiteral("unzip: cancelled"));
        return false;
    }
    // Run even after failures, so every unmatched include name is reported.
    allDone = reportUnmatched() && allDone;
    return allDone && !run_.outOfSpace;
}

}  // namespace quillbox
