#include "archive/clsUnzip.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "archive/ConfinedFolder.h"
#include "archive/LibzipSupport.h"
#include "core/SessionError.h"

namespace quillbox {

using namespace archive_detail;

namespace {

constexpr int kMaxMessageLength = 32000;
constexpr int kMaxPasswordBytes = 254;
constexpr qint64 kCopyBlock = 256 * 1024;

// The method names Info-ZIP's listing uses.
QString methodText(zip_uint16_t method) {
    switch (method) {
        case ZIP_CM_STORE:
            return QStringLiteral("Stored");
        case ZIP_CM_SHRINK:
            return QStringLiteral("Shrunk");
        case ZIP_CM_REDUCE_1:
        case ZIP_CM_REDUCE_2:
        case ZIP_CM_REDUCE_3:
        case ZIP_CM_REDUCE_4:
            return QStringLiteral("Reduce%1").arg(method - ZIP_CM_REDUCE_1 + 1);
        case ZIP_CM_IMPLODE:
            return QStringLiteral("Implode");
        case ZIP_CM_DEFLATE:
            return QStringLiteral("Deflate");
        case ZIP_CM_DEFLATE64:
            return QStringLiteral("Deflate64");
        case ZIP_CM_BZIP2:
            return QStringLiteral("BZip2");
        case ZIP_CM_LZMA:
            return QStringLiteral("LZMA");
        case ZIP_CM_XZ:
            return QStringLiteral("XZ");
        case ZIP_CM_PPMD:
            return QStringLiteral("PPMd");
        default:
            return QStringLiteral("Unk:%1").arg(method, 3, 10, QChar(u'0'));
    }
}

qint32 toInt32(qint64 value) {
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min()) {
        throw SessionFailure(makeError(errors::kOverflow));
    }
    return static_cast<qint32>(value);
}

// Why an entry may not be written, or empty when it may. Entry names come from whoever made
// the archive: none of them may place a file outside the extraction folder.
QString refusal(zip_t* archive, zip_uint64_t index, const QString& normalized) {
    if (normalized.isEmpty()) {
        return QStringLiteral("the entry has no name");
    }
    if (normalized.startsWith(u'/')) {
        return QStringLiteral("an absolute path");
    }
    if (normalized.size() >= 2 && normalized[1] == u':' && normalized[0].isLetter()) {
        return QStringLiteral("a drive letter");
    }
    if (normalized.split(u'/').contains(QStringLiteral(".."))) {
        return QStringLiteral("a \"..\" part would leave the extraction folder");
    }
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 &&
        system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000U) == 0120000U) {
        return QStringLiteral("a symbolic link");
    }
    return {};
}

}  // namespace

// One Directory or Unzip of a clsUnzip: the run's answers and flags.
class UnzipRun {
  public:
    explicit UnzipRun(clsUnzip& unzip) : unzip_(unzip), pump_(unzip.ui_) {}

    void directory();
    bool extract();

  private:
    enum class Line { Info, Failure };
    void report(Line kind, const QString& text);
    void refuse(const QString& entry, const QString& why);
    // A failed step of writing; a full disk stops the run.
    void writeFailed(const QString& target, const FolderError& error);
    bool processEntry(zip_t* archive, zip_uint64_t index, const QString& normalized,
                      const ConfinedFolder* folder);
    bool keepExisting(const QString& target);
    bool copyEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                   const ConfinedFolder* folder, const QString& relative, const QString& shown);
    archive_detail::ZipFileHandle openEntry(zip_t* archive, zip_uint64_t index, bool encrypted,
                                            const QString& shown);
    bool requestPassword();
    // The bytes the wanted entries take once written, or nullopt when it fits in `free`.
    std::optional<quint64> shortOfSpace(zip_t* archive, const std::vector<zip_uint64_t>& wanted,
                                        qint64 free) const;

    clsUnzip& unzip_;
    clsUnzip::RunReport& run_ = unzip_.lastRun_;
    OptionalPump pump_;
    bool cancelFlag_ = false;  // the person gave no password: no further requests this run
    bool stopped_ = false;     // the Cancel event stopped the run
    bool reasked_ = false;
    std::optional<QByteArray> password_;
    qint32 standingAnswer_ = 0;  // overwrite::kAll or kNone once given
};

void UnzipRun::report(Line kind, const QString& text) {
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
    run_.refused << entry;
    report(Line::Failure, QStringLiteral("error: refused entry \"%1\": %2").arg(entry, why));
}

void UnzipRun::writeFailed(const QString& target, const FolderError& error) {
    if (error.noSpace()) {
        run_.outOfSpace = true;
    }
    report(Line::Failure, QStringLiteral("error: cannot write %1: %2").arg(target, error.text));
}

void UnzipRun::directory() {
    int zipError = ZIP_ER_OK;
    ZipHandle archive = openArchive(unzip_.zipFile_, ZIP_RDONLY, zipError);
    if (!archive) {
        report(Line::Failure, QStringLiteral("error: cannot open zipfile %1: %2")
                                  .arg(unzip_.zipFile_, libzipErrorText(zipError)));
        return;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0) {
            continue;
        }
        QString path = QString::fromUtf8(stat.name);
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
        entry.ratio = entry.size > 0 ? static_cast<qint32>(qRound64(
                                           static_cast<double>(entry.size - entry.compressedSize) *
                                           100.0 / static_cast<double>(entry.size)))
                                     : 0;
        entry.method = methodText(stat.comp_method);
        QDateTime date = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(stat.mtime));
        date.setTime(QTime(date.time().hour(), date.time().minute()));
        entry.date = date;
        entry.crc = stat.crc;
        entry.encrypted =
            (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
        entry.selected = true;
        unzip_.entries_.push_back(entry);
    }
}

bool UnzipRun::requestPassword() {
    if (cancelFlag_) {
        return false;
    }
    QString answer;
    bool cancel = false;
    if (unzip_.events.PasswordRequest) {
        unzip_.events.PasswordRequest(answer, cancel);
    }
    answer = trimSpaces(answer);
    if (answer.isEmpty() || cancel) {
        cancelFlag_ = true;
        return false;
    }
    password_ = passwordBytes(answer, kMaxPasswordBytes);
    return true;
}

ZipFileHandle UnzipRun::openEntry(zip_t* archive, zip_uint64_t index, bool encrypted,
                                  const QString& shown) {
    if (encrypted && !password_ && !requestPassword()) {
        report(Line::Failure, QStringLiteral("skipping: %1  unable to get password").arg(shown));
        return nullptr;
    }
    for (;;) {
        zip_error_clear(archive);
        ZipFileHandle file(zip_fopen_index_encrypted(archive, index, 0,
                                                     encrypted ? password_->constData() : nullptr));
        if (file) {
            return file;
        }
        const int code = zip_error_code_zip(zip_get_error(archive));
        if (code == ZIP_ER_WRONGPASSWD) {
            // One more request per run for a rejected password, as a person may mistype once.
            if (!reasked_) {
                reasked_ = true;
                if (requestPassword()) {
                    continue;
                }
            }
            report(Line::Failure, QStringLiteral("skipping: %1  incorrect password").arg(shown));
            return nullptr;
        }
        report(Line::Failure,
               QStringLiteral("error: cannot read %1: %2").arg(shown, libzipErrorText(code)));
        return nullptr;
    }
}

bool UnzipRun::keepExisting(const QString& target) {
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
    if (response == overwrite::kAll || response == overwrite::kNone) {
        standingAnswer_ = response;
    }
    return !(response == overwrite::kYes || response == overwrite::kAll);
}

bool UnzipRun::copyEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                         const ConfinedFolder* folder, const QString& relative,
                         const QString& shown) {
    const bool encrypted =
        (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && stat.encryption_method != ZIP_EM_NONE;
    ZipFileHandle file = openEntry(archive, index, encrypted, shown);
    if (!file) {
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
    // libzip checks an entry's size only at its end: a package that understates it would
    // otherwise be written on and on, past what the free-space check allowed for.
    const bool sizeKnown = (stat.valid & ZIP_STAT_SIZE) != 0;
    quint64 total = 0;
    std::vector<char> buffer(static_cast<std::size_t>(kCopyBlock));
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), buffer.data(), buffer.size());
        if (got < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file.get()));
            if (code == ZIP_ER_CRC) {
                report(
                    Line::Failure,
                    QStringLiteral("error: %1  bad CRC (damaged, or a wrong password)").arg(shown));
            } else {
                report(Line::Failure,
                       QStringLiteral("error: %1  %2")
                           .arg(shown, libzipErrorText(zip_file_get_error(file.get()))));
            }
            return false;
        }
        if (got == 0) {
            break;
        }
        total += static_cast<quint64>(got);
        if (sizeKnown && total > stat.size) {
            report(Line::Failure,
                   QStringLiteral("error: %1  damaged: holds more data than the archive says "
                                  "(%2 bytes)")
                       .arg(shown)
                       .arg(stat.size));
            return false;
        }
        if (part) {
            if (const std::optional<FolderError> error = part->write(buffer.data(), got)) {
                writeFailed(target, *error);
                return false;
            }
        }
        pump_.pumpIfDue();
    }
    if (!part) {
        report(Line::Info, QStringLiteral("    testing: %1   OK").arg(shown));
        return true;
    }
    const std::optional<qint64> modified =
        (stat.valid & ZIP_STAT_MTIME) != 0 ? std::optional<qint64>(stat.mtime) : std::nullopt;
    if (const std::optional<FolderError> error = part->commit(modified)) {
        writeFailed(target, *error);
        return false;
    }
    run_.written << target;
    report(Line::Info, (stat.comp_method == ZIP_CM_STORE ? QStringLiteral(" extracting: ")
                                                         : QStringLiteral("  inflating: ")) +
                           shown);
    return true;
}

bool UnzipRun::processEntry(zip_t* archive, zip_uint64_t index, const QString& normalized,
                            const ConfinedFolder* folder) {
    bool cancel = false;
    if (unzip_.events.Cancel) {
        // A message text like every other, with the separators every message line shows.
        unzip_.events.Cancel(progressLine(normalized, kMaxMessageLength).value_or(normalized),
                             cancel);
    }
    if (cancel) {
        stopped_ = true;
        return false;
    }
    const QString why = refusal(archive, index, normalized);
    if (!why.isEmpty()) {
        refuse(normalized, why);
        return false;
    }
    QString relative =
        unzip_.UseFolderNames() ? QDir::cleanPath(normalized) : normalized.section(u'/', -1);
    if (unzip_.SpaceToUnderScore()) {
        relative.replace(u' ', u'_');
    }
    if (normalized.endsWith(u'/')) {
        if (folder != nullptr && unzip_.UseFolderNames()) {
            if (const std::optional<FolderError> error = folder->makeFolders(relative)) {
                if (error->blockedByLink()) {
                    refuse(normalized, error->text);
                } else {
                    report(Line::Failure, QStringLiteral("error: cannot create folder %1: %2")
                                              .arg(folder->filePath(relative), error->text));
                }
                return false;
            }
        }
        return true;
    }
    zip_stat_t stat;
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
        report(Line::Failure, QStringLiteral("error: cannot read %1: %2")
                                  .arg(normalized, libzipErrorText(zip_get_error(archive))));
        return false;
    }
    if (folder == nullptr) {
        return copyEntry(archive, index, stat, nullptr, QString(), normalized);
    }
    const QString target = folder->filePath(relative);
    ConfinedFolder::Node existing;
    if (const std::optional<FolderError> error = folder->look(relative, existing)) {
        if (error->blockedByLink()) {
            refuse(normalized, error->text);
        } else {
            report(Line::Failure,
                   QStringLiteral("error: cannot create %1: %2").arg(target, error->text));
        }
        return false;
    }
    if (existing.kind == ConfinedFolder::Kind::Folder) {
        report(Line::Failure,
               QStringLiteral("error: cannot create %1: a folder of that name exists").arg(target));
        return false;
    }
    if (existing.kind != ConfinedFolder::Kind::Missing) {
        // A link there is an existing file like any other: replacing it replaces the link.
        if (unzip_.ExtractOnlyNewer() && (stat.valid & ZIP_STAT_MTIME) != 0 &&
            static_cast<qint64>(stat.mtime) <= existing.modified + 1) {
            report(Line::Info, QStringLiteral("skipping: %1 (not newer)").arg(relative));
            return true;
        }
        if (keepExisting(target)) {
            report(Line::Info, QStringLiteral("skipping: %1 (exists)").arg(relative));
            return true;
        }
    }
    return copyEntry(archive, index, stat, folder, relative, relative);
}

std::optional<quint64> UnzipRun::shortOfSpace(zip_t* archive,
                                              const std::vector<zip_uint64_t>& wanted,
                                              qint64 free) const {
    if (free < 0) {
        return std::nullopt;  // the system does not say: the writes will
    }
    quint64 needed = 0;
    for (const zip_uint64_t index : wanted) {
        zip_stat_t stat;
        if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
            needed = stat.size > std::numeric_limits<quint64>::max() - needed
                         ? std::numeric_limits<quint64>::max()
                         : needed + stat.size;
        }
    }
    if (needed <= static_cast<quint64>(free)) {
        return std::nullopt;
    }
    return needed;
}

bool UnzipRun::extract() {
    if (unzip_.ConvertCRToCRLF()) {
        report(Line::Failure, QStringLiteral("error: ConvertCRToCRLF cannot be honoured here; "
                                             "nothing was extracted"));
        return false;
    }
    const QStringList includes = unzip_.IncludeNames();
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
        report(Line::Failure, QStringLiteral("error: cannot open zipfile %1: %2")
                                  .arg(unzip_.zipFile_, libzipErrorText(zipError)));
        return false;
    }
    std::optional<ConfinedFolder> folder;
    if (!unzip_.TestZip()) {
        folder.emplace(unzip_.unzipFolder_.isEmpty() ? QDir::currentPath() : unzip_.unzipFolder_);
        if (folder->failure()) {
            report(Line::Failure, QStringLiteral("error: ") + folder->failure()->text);
            return false;
        }
    }
    const Qt::CaseSensitivity matching =
        unzip_.CaseSensitiveFileNames() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::vector<bool> includeMatched(static_cast<std::size_t>(includes.size()), false);
    bool allDone = true;
    struct Wanted {
        zip_uint64_t index;
        QString normalized;
    };
    std::vector<Wanted> wanted;
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive.get(), index, 0);
        if (raw == nullptr) {
            report(Line::Failure, QStringLiteral("error: entry %1: %2")
                                      .arg(i + 1)
                                      .arg(libzipErrorText(zip_get_error(archive.get()))));
            allDone = false;
            continue;
        }
        QString normalized = QString::fromUtf8(raw);
        normalized.replace(u'\\', u'/');
        if (!includes.isEmpty()) {
            bool match = false;
            for (qsizetype n = 0; n < includes.size(); ++n) {
                if (QString::compare(includes[n], normalized, matching) == 0) {
                    includeMatched[static_cast<std::size_t>(n)] = true;
                    match = true;
                }
            }
            if (!match) {
                continue;
            }
        }
        wanted.push_back({index, normalized});
    }
    if (folder) {
        // Checked before the first byte: a package that cannot fit (a few kilobytes that
        // inflate to gigabytes, say) must not fill the disk and then fail.
        std::vector<zip_uint64_t> indices;
        for (const Wanted& w : wanted) {
            indices.push_back(w.index);
        }
        const qint64 free = folder->freeBytes();
        if (const std::optional<quint64> needed = shortOfSpace(archive.get(), indices, free)) {
            run_.outOfSpace = true;
            report(Line::Failure,
                   QStringLiteral("error: not enough disk space to unpack %1: %2 bytes needed, "
                                  "%3 bytes free")
                       .arg(unzip_.zipFile_)
                       .arg(*needed)
                       .arg(free));
            return false;
        }
    }
    for (const Wanted& w : wanted) {
        if (stopped_ || run_.outOfSpace) {
            break;
        }
        pump_.pumpIfDue();
        if (!processEntry(archive.get(), w.index, w.normalized, folder ? &*folder : nullptr)) {
            allDone = false;
        }
    }
    if (stopped_) {
        report(Line::Failure, QStringLiteral("unzip: cancelled"));
        return false;
    }
    for (qsizetype n = 0; n < includes.size(); ++n) {
        if (!includeMatched[static_cast<std::size_t>(n)]) {
            report(Line::Failure,
                   QStringLiteral("caution: filename not matched:  %1").arg(includes[n]));
            allDone = false;
        }
    }
    return allDone && !run_.outOfSpace;
}

clsUnzip::clsUnzip(UserInteraction* ui) : ui_(ui) {}

clsUnzip::~clsUnzip() = default;

void clsUnzip::setZipFile(const QString& v) {
    zipFile_ = v;
    entries_.clear();
}

const clsUnzip::Entry& clsUnzip::entry(qint32 lIndex) const {
    if (lIndex < 1 || lIndex > FileCount()) {
        throw SessionFailure(makeError(errors::kSubscriptOutOfRange));
    }
    return entries_[static_cast<std::size_t>(lIndex - 1)];
}

QString clsUnzip::FileName(qint32 lIndex) const {
    return entry(lIndex).name;
}
QString clsUnzip::FileDirectory(qint32 lIndex) const {
    return entry(lIndex).folder;
}
qint32 clsUnzip::FileSize(qint32 lIndex) const {
    return toInt32(entry(lIndex).compressedSize);
}
qint32 clsUnzip::FileUncompressedSize(qint32 lIndex) const {
    return toInt32(entry(lIndex).size);
}
qint32 clsUnzip::FilePackedSize(qint32 lIndex) const {
    const Entry& e = entry(lIndex);
    // The product itself must fit in 32 bits, as it always had to.
    return toInt32(toInt32(e.compressedSize * e.ratio) / 100);
}
qint32 clsUnzip::FileCompressionRatio(qint32 lIndex) const {
    return entry(lIndex).ratio;
}
QDateTime clsUnzip::FileDate(qint32 lIndex) const {
    return entry(lIndex).date;
}
quint32 clsUnzip::FileCRC(qint32 lIndex) const {
    return entry(lIndex).crc;
}
QString clsUnzip::FileCompressionMethod(qint32 lIndex) const {
    return entry(lIndex).method;
}
bool clsUnzip::FileEncrypted(qint32 lIndex) const {
    return entry(lIndex).encrypted;
}
bool clsUnzip::FileSelected(qint32 lIndex) const {
    return entry(lIndex).selected;
}
void clsUnzip::setFileSelected(qint32 lIndex, bool bState) {
    entry(lIndex);
    entries_[static_cast<std::size_t>(lIndex - 1)].selected = bState;
}

QStringList clsUnzip::IncludeNames() const {
    QStringList names;
    bool all = true;
    for (const Entry& e : entries_) {
        if (!e.selected) {
            all = false;
            continue;
        }
        if (e.folder.isEmpty()) {
            names.append(e.name);
        } else {
            QString folder = e.folder;
            folder.replace(u'\\', u'/');
            names.append(folder + u'/' + e.name);
        }
    }
    return all ? QStringList() : names;
}

qint32 clsUnzip::Directory() {
    archive_detail::RunGuard guard(running_);
    if (guard.acquired()) {
        UnzipRun(*this).directory();
    }
    return 0;
}

bool clsUnzip::Unzip() {
    archive_detail::RunGuard guard(running_);
    if (!guard.acquired()) {
        return false;
    }
    lastRun_ = RunReport{};
    if (zipFile_.isEmpty()) {
        return false;
    }
    return UnzipRun(*this).extract();
}

clsUnzip::Version clsUnzip::GetVersion() {
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?(.*)$"));
    Version version;
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(zip_libzip_version()));
    if (match.hasMatch()) {
        version.major = match.captured(1).toInt();
        version.minor = match.captured(2).toInt();
        version.revision = match.captured(3).toInt();
        version.extraInfo = match.captured(4).trimmed();
    }
    return version;
}

}  // namespace quillbox
