#include "archive/clsZip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "archive/LibzipSupport.h"
#include "core/SessionError.h"
#include "support/AnsiText.h"

namespace quillbox {

using namespace archive_detail;

namespace {

// Info-ZIP's password buffer holds 80 bytes; longer answers are cut to that.
constexpr qint32 kMaxPasswordLength = 80;
constexpr int kMaxMessageLength = 1024;
constexpr int kMaxCommentBytes = 255;
// Level 1 took about half the time of level 6 here for an archive 1% larger: packages are
// made while the person waits, and the upload is not slowed by that 1%.
constexpr zip_uint32_t kDeflateLevel = 1;

enum class LineEnds { Keep, ToCRLF, ToLF };

// Converts line ends of a byte stream read in pieces; a CR at the end of one piece is held
// until the next shows whether a LF follows.
class LineEndConverter {
  public:
    explicit LineEndConverter(LineEnds mode) : mode_(mode) {}

    void convert(const char* in, qint64 size, QByteArray& out) {
        for (qint64 i = 0; i < size; ++i) {
            const char c = in[i];
            if (mode_ == LineEnds::ToCRLF) {
                if (c == '\n' && !lastWasCR_) {
                    out.append('\r');
                }
                out.append(c);
                lastWasCR_ = (c == '\r');
            } else {
                if (heldCR_) {
                    heldCR_ = false;
                    if (c != '\n') {
                        out.append('\r');
                    }
                }
                if (c == '\r') {
                    heldCR_ = true;
                } else {
                    out.append(c);
                }
            }
        }
    }

    void finish(QByteArray& out) {
        if (heldCR_) {
            out.append('\r');
            heldCR_ = false;
        }
        lastWasCR_ = false;
    }

  private:
    LineEnds mode_;
    bool lastWasCR_ = false;
    bool heldCR_ = false;
};

struct FileToAdd {
    QString path;       // where to read it
    QString entryName;  // as the archive stores it, "/" separated
    qint64 size = 0;
    qint64 modified = 0;  // seconds since the epoch
};

bool hasWildcard(const QString& text) {
    return text.contains(u'*') || text.contains(u'?') || text.contains(u'[');
}

// The stored form of a path as the spec spelled it: no leading "/", no "." or leading ".."
// parts, so that no entry name climbs out of the folder it is unpacked into.
QString storedName(const QString& pathText) {
    QString cleaned = QDir::cleanPath(pathText);
    while (cleaned.startsWith(u'/')) {
        cleaned.remove(0, 1);
    }
    while (cleaned.startsWith(QStringLiteral("../")) || cleaned == QStringLiteral("..")) {
        cleaned.remove(0, 3);
    }
    if (cleaned == QStringLiteral(".")) {
        cleaned.clear();
    }
    return cleaned;
}

}  // namespace

// One Zip or Delete of a clsZip: the run's flags, its sources and the libzip callbacks.
class ZipRun {
  public:
    explicit ZipRun(clsZip& zip) : zip_(zip), pump_(zip.ui_) {}
    ZipRun(const ZipRun&) = delete;
    ZipRun& operator=(const ZipRun&) = delete;

    qint32 add();
    bool remove();

  private:
    class FileSource;
    enum class Line { Verbose, Info, Failure };

    void report(Line kind, const QString& text);
    qint32 fail(qint32 code, const QString& text) {
        report(Line::Failure, text);
        return code;
    }
    qint32 failLibzip(const QString& what, int zipError, int systemError = 0);
    std::optional<QDir> baseFolder() const;
    bool resolveSpecs(std::vector<FileToAdd>& files);
    // `matches` counts every file a spec names, also those an earlier spec already took.
    struct Matching {
        QString archive;  // the archive being written is never packed into itself
        QSet<QString> seen;
        std::vector<FileToAdd> files;
        int matches = 0;
    };
    void collect(const QFileInfo& file, const QString& pathText, Matching& matching) const;
    void walk(const QDir& dir, const QString& dirText, const QStringList& patterns, bool recurse,
              Matching& matching) const;
    enum class PasswordOutcome { Given, Cancelled, Mismatch };
    PasswordOutcome askPassword(QByteArray& password);
    LineEnds lineEnds() const;
    // The sizes libzip wrote, known only once the archive is closed (verbose level only).
    void reportSizes(const QString& zipFile);

    void entryOpened(int ordinal);
    void recordFailure(std::exception_ptr failure) {
        if (!handlerFailure_) {
            handlerFailure_ = std::move(failure);
        }
    }
    bool checkCancel();
    static void progressCallback(zip_t* archive, double done, void* state) noexcept;
    static int cancelCallback(zip_t* archive, void* state) noexcept;

    clsZip& zip_;
    OptionalPump pump_;
    bool cancelFlag_ = false;
    bool confirmFlag_ = false;
    std::exception_ptr handlerFailure_;
    QString readFailure_;
    // Owned here rather than by libzip, and declared before any archive handle of the run,
    // so that they outlive every archive that reads them.
    std::vector<std::unique_ptr<FileSource>> sources_;
    QStringList entryLines_;
    QStringList entryNames_;
    int currentEntry_ = -1;
    int cancelRaisedFor_ = -1;
};

// Reads one file to add when libzip asks for it during zip_close, so that the files are
// never held in memory, and tells the run when libzip starts on the entry.
class ZipRun::FileSource {
  public:
    FileSource(ZipRun& run, int ordinal, const FileToAdd& file, LineEnds ends)
        : run_(run),
          ordinal_(ordinal),
          path_(file.path),
          size_(file.size),
          modified_(file.modified),
          ends_(ends),
          converter_(ends) {
        zip_error_init(&error_);
    }
    ~FileSource() { zip_error_fini(&error_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    static zip_int64_t callback(void* state, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) noexcept {
        auto* self = static_cast<FileSource*>(state);
        try {
            return self->handle(data, length, command);
        } catch (...) {
            self->run_.recordFailure(std::current_exception());
            zip_error_set(&self->error_, ZIP_ER_CANCELLED, 0);
            return -1;
        }
    }

  private:
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command) {
        switch (command) {
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            case ZIP_SOURCE_STAT: {
                auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &error_);
                if (stat == nullptr) {
                    return -1;
                }
                if (ends_ != LineEnds::Keep && !convertedSize_ && !measureConverted()) {
                    return -1;
                }
                zip_stat_init(stat);
                stat->size = static_cast<zip_uint64_t>(convertedSize_.value_or(size_));
                stat->mtime = static_cast<time_t>(modified_);
                stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_OPEN:
                file_.setFileName(path_);
                if (!file_.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
                    run_.readFailure_ = QStringLiteral("zip error: could not open %1: %2")
                                            .arg(path_, file_.errorString());
                    zip_error_set(&error_, ZIP_ER_OPEN, 0);
                    return -1;
                }
                pending_.clear();
                pendingOffset_ = 0;
                atEnd_ = false;
                run_.entryOpened(ordinal_);
                return 0;
            case ZIP_SOURCE_READ:
                return read(static_cast<char*>(data), static_cast<qint64>(length));
            case ZIP_SOURCE_CLOSE:
                file_.close();
                return 0;
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&error_, data, length);
            case ZIP_SOURCE_FREE:
                return 0;  // owned by the run
            default:
                zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    zip_int64_t read(char* data, qint64 length) {
        if (ends_ == LineEnds::Keep) {
            const qint64 got = file_.read(data, length);
            if (got < 0) {
                return readError();
            }
            return got;
        }
        while (pending_.size() - pendingOffset_ < length && !atEnd_) {
            if (pendingOffset_ > 0) {
                pending_.remove(0, pendingOffset_);
                pendingOffset_ = 0;
            }
            char chunk[64 * 1024];
            const qint64 got = file_.read(chunk, sizeof chunk);
            if (got < 0) {
                return readError();
            }
            if (got == 0) {
                converter_.finish(pending_);
                atEnd_ = true;
            } else {
                converter_.convert(chunk, got, pending_);
            }
        }
        const qint64 take = std::min<qint64>(length, pending_.size() - pendingOffset_);
        std::copy_n(pending_.constData() + pendingOffset_, take, data);
        pendingOffset_ += take;
        return take;
    }

    zip_int64_t readError() {
        run_.readFailure_ =
            QStringLiteral("zip error: could not read %1: %2").arg(path_, file_.errorString());
        zip_error_set(&error_, ZIP_ER_READ, 0);
        return -1;
    }

    // The size after conversion, which libzip wants before it reads.
    bool measureConverted() {
        QFile file(path_);
        if (!file.open(QIODevice::ReadOnly)) {
            run_.readFailure_ =
                QStringLiteral("zip error: could not open %1: %2").arg(path_, file.errorString());
            zip_error_set(&error_, ZIP_ER_OPEN, 0);
            return false;
        }
        LineEndConverter converter(ends_);
        QByteArray out;
        qint64 total = 0;
        char chunk[64 * 1024];
        qint64 got = 0;
        while ((got = file.read(chunk, sizeof chunk)) > 0) {
            out.clear();
            converter.convert(chunk, got, out);
            total += out.size();
        }
        out.clear();
        converter.finish(out);
        convertedSize_ = total + out.size();
        return got == 0;
    }

    ZipRun& run_;
    int ordinal_;
    QString path_;
    qint64 size_;
    qint64 modified_;
    LineEnds ends_;
    LineEndConverter converter_;
    std::optional<qint64> convertedSize_;
    QFile file_;
    QByteArray pending_;
    qint64 pendingOffset_ = 0;
    bool atEnd_ = false;
    zip_error_t error_;
};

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

std::optional<QDir> ZipRun::baseFolder() const {
    if (trimSpaces(zip_.basePath_).isEmpty()) {
        return QDir::current();
    }
    QDir base(zip_.basePath_);
    if (!base.exists()) {
        return std::nullopt;
    }
    return base;
}

LineEnds ZipRun::lineEnds() const {
    if (zip_.lfToCrlf_ != 0) {
        return LineEnds::ToCRLF;
    }
    if (zip_.crlfToLf_ != 0) {
        return LineEnds::ToLF;
    }
    return LineEnds::Keep;
}

void ZipRun::collect(const QFileInfo& file, const QString& pathText, Matching& matching) const {
    const QString canonical = file.canonicalFilePath();
    if (canonical.isEmpty() || canonical == matching.archive) {
        return;
    }
    ++matching.matches;
    if (matching.seen.contains(canonical)) {
        return;
    }
    matching.seen.insert(canonical);
    FileToAdd entry;
    entry.path = file.absoluteFilePath();
    entry.entryName = zip_.StoreFolderNames() ? storedName(pathText) : file.fileName();
    entry.size = file.size();
    entry.modified = file.lastModified().toSecsSinceEpoch();
    matching.files.push_back(entry);
}

void ZipRun::walk(const QDir& dir, const QString& dirText, const QStringList& patterns,
                  bool recurse, Matching& matching) const {
    QDir::Filters hidden = zip_.IncludeSystemAndHiddenFiles() ? QDir::Hidden : QDir::Filters();
    const QFileInfoList found = dir.entryInfoList(
        patterns, QDir::Files | QDir::NoDotAndDotDot | QDir::CaseSensitive | hidden, QDir::Name);
    for (const QFileInfo& file : found) {
        collect(file, dirText + u'/' + file.fileName(), matching);
    }
    if (!recurse) {
        return;
    }
    // Linked folders are not followed: a link back up the tree would never end.
    const QFileInfoList folders = dir.entryInfoList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks | hidden, QDir::Name);
    for (const QFileInfo& folder : folders) {
        walk(QDir(folder.absoluteFilePath()), dirText + u'/' + folder.fileName(), patterns, true,
             matching);
    }
}

bool ZipRun::resolveSpecs(std::vector<FileToAdd>& files) {
    const QDir base = *baseFolder();
    const bool recurse = zip_.RecurseSubDirs();
    Matching matching;
    matching.archive = QFileInfo(zip_.zipFile_).canonicalFilePath();
    bool allMatched = true;
    for (qsizetype i = 0; i < zip_.specs_.size(); ++i) {
        const QString& spec = zip_.specs_[i];
        if (trimSpaces(spec).isEmpty()) {
            report(Line::Failure, QStringLiteral("zip error: file spec %1 is empty").arg(i + 1));
            allMatched = false;
            continue;
        }
        const int before = matching.matches;
        const QString full = QDir::isAbsolutePath(spec) ? spec : base.filePath(spec);
        const QFileInfo info(full);
        QString reason;
        // A file that exists under the very name is taken as named, even when its name holds
        // wildcard characters: a package must hold exactly the file it was asked to hold.
        if (info.isFile()) {
            collect(info, spec, matching);
        } else if (info.isDir()) {
            if (recurse) {
                walk(QDir(full), spec, {}, true, matching);
            } else {
                reason = QStringLiteral(" (a folder, and RecurseSubDirs is off)");
            }
        } else if (!hasWildcard(info.fileName())) {
            // names nothing
        } else if (hasWildcard(info.path())) {
            reason = QStringLiteral(" (wildcards are only allowed in the file name)");
        } else {
            walk(QDir(info.path()), QFileInfo(spec).path(), {info.fileName()}, recurse, matching);
        }
        if (matching.matches == before) {
            report(Line::Failure,
                   QStringLiteral("zip warning: name not matched: %1%2").arg(spec, reason));
            allMatched = false;
        }
    }
    files = std::move(matching.files);
    return allMatched;
}

ZipRun::PasswordOutcome ZipRun::askPassword(QByteArray& password) {
    QByteArray first;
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

void ZipRun::entryOpened(int ordinal) {
    currentEntry_ = ordinal;
    report(Line::Info, entryLines_.value(ordinal));
}

bool ZipRun::checkCancel() {
    if (cancelFlag_ || handlerFailure_) {
        return true;
    }
    if (currentEntry_ >= 0 && cancelRaisedFor_ != currentEntry_) {
        cancelRaisedFor_ = currentEntry_;
        bool cancel = false;
        if (zip_.events.Cancel) {
            zip_.events.Cancel(entryNames_.value(currentEntry_), cancel);
        }
        if (cancel) {
            cancelFlag_ = true;
            return true;
        }
    }
    return false;
}

void ZipRun::progressCallback(zip_t* /*archive*/, double /*done*/, void* state) noexcept {
    auto* run = static_cast<ZipRun*>(state);
    try {
        run->pump_.pumpIfDue();
    } catch (...) {
        run->recordFailure(std::current_exception());
    }
}

int ZipRun::cancelCallback(zip_t* /*archive*/, void* state) noexcept {
    auto* run = static_cast<ZipRun*>(state);
    try {
        // libzip reports progress only for full buffers of packed data, so a run of small
        // files brings no progress calls; this one comes at least once per entry.
        run->pump_.pumpIfDue();
        return run->checkCancel() ? 1 : 0;
    } catch (...) {
        run->recordFailure(std::current_exception());
        return 1;
    }
}

qint32 ZipRun::add() {
    const QString zipFile = zip_.zipFile_;
    if (trimSpaces(zipFile).isEmpty()) {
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
            QStringLiteral("zip error: Nothing to do! (no file specs for %1)").arg(zipFile));
    }

    std::vector<FileToAdd> files;
    if (!resolveSpecs(files)) {
        return fail(zipcodes::kNothing,
                    QStringLiteral("zip error: not every file spec names a file; nothing was "
                                   "written to %1")
                        .arg(zipFile));
    }
    QHash<QString, QString> pathOfName;
    bool unique = true;
    for (const FileToAdd& file : files) {
        const auto known = pathOfName.constFind(file.entryName);
        if (known != pathOfName.cend()) {
            report(Line::Failure,
                   QStringLiteral("zip error: cannot repeat names in zip file: %1 (%2 and %3)")
                       .arg(file.entryName, *known, file.path));
            unique = false;
        } else {
            pathOfName.insert(file.entryName, file.path);
        }
    }
    if (!unique) {
        return zipcodes::kParameters;
    }

    const bool existed = QFileInfo::exists(zipFile);
    if (zip_.FreshenFiles() && !existed) {
        return fail(
            zipcodes::kNoArchive,
            QStringLiteral("zip error: nothing to freshen: %1 does not exist").arg(zipFile));
    }
    int zipError = ZIP_ER_OK;
    ZipHandle archive = openArchive(zipFile, ZIP_CREATE, zipError);
    if (!archive) {
        return failLibzip(QStringLiteral("zip error: could not open %1").arg(zipFile), zipError);
    }

    // Which files go in: freshen replaces older entries only, update also adds new names,
    // and otherwise every file is added or replaces its entry.
    std::vector<const FileToAdd*> toWrite;
    for (const FileToAdd& file : files) {
        const QByteArray name = file.entryName.toUtf8();
        const zip_int64_t index = zip_name_locate(archive.get(), name.constData(), 0);
        bool newer = true;
        if (index >= 0) {
            zip_stat_t stat;
            if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &stat) == 0 &&
                (stat.valid & ZIP_STAT_MTIME) != 0) {
                // Archive times have a two-second grain.
                newer = file.modified > static_cast<qint64>(stat.mtime) + 1;
            }
        }
        if (zip_.FreshenFiles() && (index < 0 || !newer)) {
            continue;
        }
        if (zip_.UpdateOnlyIfNewer() && index >= 0 && !newer) {
            continue;
        }
        entryLines_.append(
            (index >= 0 ? QStringLiteral("updating: ") : QStringLiteral("  adding: ")) +
            file.entryName);
        entryNames_.append(file.entryName);
        toWrite.push_back(&file);
    }
    if (toWrite.empty()) {
        report(Line::Info, QStringLiteral("zip: %1 is up to date").arg(zipFile));
        return zipcodes::kOk;
    }

    QByteArray password;
    if (zip_.Encrypt()) {
        switch (askPassword(password)) {
            case PasswordOutcome::Given:
                break;
            case PasswordOutcome::Cancelled:
                return fail(zipcodes::kAbort,
                            QStringLiteral("zip error: no password given; nothing was written "
                                           "to %1")
                                .arg(zipFile));
            case PasswordOutcome::Mismatch:
                return fail(zipcodes::kParameters,
                            QStringLiteral("zip error: password verification failed; nothing was "
                                           "written to %1")
                                .arg(zipFile));
        }
    }

    const bool folderEntries = zip_.StoreDirectories() && zip_.StoreFolderNames();
    const LineEnds ends = lineEnds();
    for (std::size_t ordinal = 0; ordinal < toWrite.size(); ++ordinal) {
        const FileToAdd& file = *toWrite[ordinal];
        if (folderEntries) {
            const QStringList parts = file.entryName.split(u'/');
            QString folder;
            for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
                folder += parts[p] + u'/';
                const QByteArray folderName = folder.toUtf8();
                if (zip_name_locate(archive.get(), folderName.constData(), 0) < 0) {
                    if (zip_dir_add(archive.get(), folderName.constData(), ZIP_FL_ENC_UTF_8) < 0) {
                        return failLibzip(QStringLiteral("zip error: could not add %1").arg(folder),
                                          zip_error_code_zip(zip_get_error(archive.get())));
                    }
                    report(Line::Info, QStringLiteral("  adding: ") + folder);
                }
            }
        }
        auto source = std::make_unique<FileSource>(*this, static_cast<int>(ordinal), file, ends);
        ZipSourceHandle handle(
            zip_source_function(archive.get(), &FileSource::callback, source.get()));
        if (!handle) {
            return failLibzip(QStringLiteral("zip error: could not add %1").arg(file.path),
                              zip_error_code_zip(zip_get_error(archive.get())));
        }
        const QByteArray name = file.entryName.toUtf8();
        const zip_int64_t index = zip_file_add(archive.get(), name.constData(), handle.get(),
                                               ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            return failLibzip(QStringLiteral("zip error: could not add %1").arg(file.path),
                              zip_error_code_zip(zip_get_error(archive.get())));
        }
        handle.release();
        sources_.push_back(std::move(source));
        const auto entry = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive.get(), entry, ZIP_CM_DEFLATE, kDeflateLevel) < 0 ||
            (zip_.Encrypt() && zip_file_set_encryption(archive.get(), entry, ZIP_EM_TRAD_PKWARE,
                                                       password.constData()) < 0)) {
            return failLibzip(QStringLiteral("zip error: could not set up %1").arg(file.entryName),
                              zip_error_code_zip(zip_get_error(archive.get())));
        }
    }
    password.fill('\0');

    if (zip_.AddComment()) {
        QString comment;
        bool cancel = cancelFlag_;
        if (!cancel && zip_.events.CommentRequest) {
            zip_.events.CommentRequest(comment, cancel);
        }
        comment = trimSpaces(comment);
        if (comment.isEmpty() || cancel) {
            cancelFlag_ = true;
            return fail(zipcodes::kAbort,
                        QStringLiteral("zip error: no comment given; nothing was written to %1")
                            .arg(zipFile));
        }
        // libzip writes archive comments only as UTF-8 (or plain ASCII): cut whole characters.
        QByteArray bytes = comment.toUtf8();
        while (bytes.size() > kMaxCommentBytes) {
            comment.chop(1);
            bytes = comment.toUtf8();
        }
        if (zip_set_archive_comment(archive.get(), bytes.constData(),
                                    static_cast<zip_uint16_t>(bytes.size())) < 0) {
            return failLibzip(QStringLiteral("zip error: could not set the comment"),
                              zip_error_code_zip(zip_get_error(archive.get())));
        }
    }

    zip_register_progress_callback_with_state(archive.get(), 0.0, &ZipRun::progressCallback,
                                              nullptr, this);
    zip_register_cancel_callback_with_state(archive.get(), &ZipRun::cancelCallback, nullptr, this);
    if (zip_close(archive.get()) < 0) {
        zip_error_t* error = zip_get_error(archive.get());
        const int code = zip_error_code_zip(error);
        const int system = zip_error_code_system(error);
        archive.reset();
        if (handlerFailure_) {
            std::rethrow_exception(handlerFailure_);
        }
        if (cancelFlag_ || code == ZIP_ER_CANCELLED) {
            return fail(zipcodes::kAbort,
                        QStringLiteral("zip: cancelled; nothing was written to %1").arg(zipFile));
        }
        if (!readFailure_.isEmpty()) {
            return fail(zipcodes::kRead, readFailure_);
        }
        return failLibzip(QStringLiteral("zip error: could not write %1").arg(zipFile), code,
                          system);
    }
    archive.release();

    if (zip_.MessageLevel() == 0) {
        reportSizes(zipFile);
    }
    return zipcodes::kOk;
}

void ZipRun::reportSizes(const QString& zipFile) {
    int zipError = ZIP_ER_OK;
    ZipHandle written = openArchive(zipFile, ZIP_RDONLY, zipError);
    if (!written) {
        return;
    }
    const auto savedPercent = [](qint64 in, qint64 out) {
        return in > 0 ? (in - out) * 100 / in : 0;
    };
    qint64 total = 0;
    qint64 compressed = 0;
    for (const QString& name : entryNames_) {
        zip_stat_t stat;
        if (zip_stat(written.get(), name.toUtf8().constData(), 0, &stat) != 0) {
            continue;
        }
        const auto in = static_cast<qint64>(stat.size);
        const auto out = static_cast<qint64>(stat.comp_size);
        report(Line::Verbose, QStringLiteral(" packed: %1 (in=%2) (out=%3) (deflated %4%)")
                                  .arg(name)
                                  .arg(in)
                                  .arg(out)
                                  .arg(savedPercent(in, out)));
        total += in;
        compressed += out;
    }
    report(Line::Verbose, QStringLiteral("total bytes=%1, compressed=%2 -> %3% savings")
                              .arg(total)
                              .arg(compressed)
                              .arg(savedPercent(total, compressed)));
}

bool ZipRun::remove() {
    const QString zipFile = zip_.zipFile_;
    if (trimSpaces(zipFile).isEmpty() || !QFileInfo::exists(zipFile)) {
        fail(zipcodes::kNoArchive,
             QStringLiteral("zip error: archive to delete from not found: %1").arg(zipFile));
        return false;
    }
    int zipError = ZIP_ER_OK;
    ZipHandle archive = openArchive(zipFile, 0, zipError);
    if (!archive) {
        failLibzip(QStringLiteral("zip error: could not open %1").arg(zipFile), zipError);
        return false;
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<bool> deleted(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)), false);
    bool allMatched = !zip_.specs_.isEmpty();
    bool anyDeleted = false;
    for (const QString& spec : zip_.specs_) {
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(spec));
        bool matched = false;
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            const char* raw = zip_get_name(archive.get(), index, 0);
            if (raw == nullptr) {
                continue;
            }
            const QString name = QString::fromUtf8(raw);
            if (!pattern.match(name).hasMatch()) {
                continue;
            }
            matched = true;
            if (!deleted[index] && zip_delete(archive.get(), index) == 0) {
                deleted[index] = true;
                anyDeleted = true;
                report(Line::Info, QStringLiteral("deleting: ") + name);
            }
        }
        if (!matched) {
            report(Line::Failure, QStringLiteral("zip warning: name not matched: %1").arg(spec));
            allMatched = false;
        }
    }
    if (!anyDeleted) {
        fail(zipcodes::kNothing, QStringLiteral("zip error: Nothing to do! (%1)").arg(zipFile));
        return false;
    }
    zip_register_progress_callback_with_state(archive.get(), 0.0, &ZipRun::progressCallback,
                                              nullptr, this);
    if (zip_close(archive.get()) < 0) {
        zip_error_t* error = zip_get_error(archive.get());
        const int code = zip_error_code_zip(error);
        archive.reset();
        if (handlerFailure_) {
            std::rethrow_exception(handlerFailure_);
        }
        failLibzip(QStringLiteral("zip error: could not write %1").arg(zipFile), code);
        return false;
    }
    archive.release();
    return allMatched;
}

clsZip::clsZip(UserInteraction* ui) : ui_(ui) {}

clsZip::~clsZip() = default;

qint32 clsZip::MessageLevel() const {
    if (verbose_ != 0) {
        return 0;
    }
    if (quiet_ != 0) {
        return 1;
    }
    return 2;
}

void clsZip::setMessageLevel(qint32 eLevel) {
    switch (eLevel) {
        case 0:
            verbose_ = 1;
            quiet_ = 0;
            break;
        case 1:
            verbose_ = 0;
            quiet_ = 1;
            break;
        case 2:
            verbose_ = 0;
            quiet_ = 0;
            break;
        default:
            break;
    }
}

qint32 clsZip::AddFileSpec(const QString& sSpec) {
    specs_.append(sSpec);
    return 0;
}

QString clsZip::FileSpec(qint32 nIndex) const {
    if (nIndex < 1 || nIndex > FileSpecCount()) {
        throw SessionFailure(makeError(errors::kSubscriptOutOfRange));
    }
    return specs_[nIndex - 1];
}

void clsZip::Zip() {
    result_ = zipcodes::kOk;
    archive_detail::RunGuard guard(running_);
    if (!guard.acquired()) {
        result_ = zipcodes::kLogic;
        return;
    }
    ZipRun run(*this);
    try {
        result_ = run.add();
    } catch (...) {
        // The handler's exception is the caller's to report; the run has failed either way.
        result_ = zipcodes::kAbort;
        throw;
    }
}

bool clsZip::Delete() {
    archive_detail::RunGuard guard(running_);
    if (!guard.acquired()) {
        return false;
    }
    ZipRun run(*this);
    return run.remove();
}

}  // namespace quillbox
