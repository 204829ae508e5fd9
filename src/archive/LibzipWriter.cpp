/*
 * Puts a run's planned entries into an archive through libzip, or removes entries from one. Each
 * file gets a ZipFileSource that libzip reads only while zip_close writes the archive, so the
 * sources stay in sources_ and report back through the FileSourceListener methods: the start of
 * each entry, a read failure, or an exception. The progress and cancel callbacks registered just
 * before closing pump the window and let a stop request end the close. A kept exception is
 * rethrown once libzip returns, ahead of any error code.
 */
#include "archive/LibzipWriter.h"

#include <QRegularExpression>

namespace quillbox::archive_detail {
namespace {

// Level 1 took about half the time of level 6 here for an archive 1% larger: packages are
// made while the person waits, and the upload is not slowed by that 1%.
constexpr zip_uint32_t kDeflateLevel = 1;

}  // namespace

// Only libzip's zip code of the archive's last error is passed on; the system code is not.
qint32 LibzipWriter::libzipFailure(zip_t* archive, const QString& what) {
    return run_.failLibzip(what, zip_error_code_zip(zip_get_error(archive)));
}

qint32 LibzipWriter::addFolders(zip_t* archive, const QString& entryName) {
    const QStringList parts = entryName.split(u'/');
    QString folder;
    // For "a/b/c.txt" the loop adds "a/" then "a/b/"; the last part is the file itself, and a name
    // without "/" adds nothing.
    for (qsizetype p = 0; p + 1 < parts.size(); ++p) {
        folder += parts[p] + u'/';
        const QByteArray folderName = folder.toUtf8();
        // A folder already in the archive, whether from before or added for an earlier file of
        // this run, is skipped and not reported again.
        if (zip_name_locate(archive, folderName.constData(), 0) >= 0) {
            continue;
        }
        if (zip_dir_add(archive, folderName.constData(), ZIP_FL_ENC_UTF_8) < 0) {
            return libzipFailure(archive,
                                 QStringLiteral("zip error: could not add %1").arg(folder));
        }
        run_.report(ZipRun::Line::Info, QStringLiteral("  adding: ") + folder);
    }
    return zipcodes::kOk;
}

qint32 LibzipWriter::addFile(zip_t* archive, int ordinal, const FileToAdd& file,
                             const QByteArray& password) {
    FileSourceListener& listener = *this;
    // The ordinal lets the source tell the listener which entry libzip has opened.
    auto source = std::make_unique<ZipFileSource>(listener, ordinal, file, run_.lineEnds());
    ZipSourceHandle handle(zip_source_function(archive, &ZipFileSource::callback, source.get()));
    // If a step below fails, the handle frees the libzip source and the unique_ptr frees the
    // ZipFileSource.
    if (!handle) {
        return libzipFailure(archive, QStringLiteral("zip error: could not add %1").arg(file.path));
    }
    const QByteArray name = file.entryName.toUtf8();
    const zip_int64_t index =
        zip_file_add(archive, name.constData(), handle.get(), ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
    if (index < 0) {
        return libzipFailure(archive, QStringLiteral("zip error: could not add %1").arg(file.path));
    }
    // From here the archive owns the libzip source, while the writer keeps the ZipFileSource
    // object that libzip calls back into during zip_close.
    handle.release();
    sources_.push_back(std::move(source));
    const auto entry = static_cast<zip_uint64_t>(index);
    // AES-256 when the run asks for it, traditional PKWARE encryption otherwise; used only when
    // there is a password.
    const zip_uint16_t method =
        run_.zip().Cipher() == ZipCipher::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_TRAD_PKWARE;
    if (zip_set_file_compression(archive, entry, ZIP_CM_DEFLATE, kDeflateLevel) < 0 ||
        (!password.isEmpty() &&
         zip_file_set_encryption(archive, entry, method, password.constData()) < 0)) {
        return libzipFailure(archive,
                             QStringLiteral("zip error: could not set up %1").arg(file.entryName));
    }
    return zipcodes::kOk;
}

qint32 LibzipWriter::write(ZipHandle archive, const std::vector<PlannedEntry>& entries,
                           QByteArray& password, const std::optional<QByteArray>& comment) {
    const QString zipFile = run_.zip().ZipFile();
    // Folder entries are added only when both settings are on.
    const bool folderEntries = run_.zip().StoreDirectories() && run_.zip().StoreFolderNames();
    for (std::size_t ordinal = 0; ordinal < entries.size(); ++ordinal) {
        const FileToAdd& file = *entries[ordinal].file;
        qint32 code = folderEntries ? addFolders(archive.get(), file.entryName) : zipcodes::kOk;
        if (code == zipcodes::kOk) {
            code = addFile(archive.get(), static_cast<int>(ordinal), file, password);
        }
        if (code != zipcodes::kOk) {
            // The password is wiped on every path, failure or not, before the archive is closed.
            password.fill('\0');
            return code;
        }
    }
    password.fill('\0');

    // With no comment given, the call is skipped and the archive's comment is not touched.
    if (comment && zip_set_archive_comment(archive.get(), comment->constData(),
                                           static_cast<zip_uint16_t>(comment->size())) < 0) {
        return libzipFailure(archive.get(), QStringLiteral("zip error: could not set the comment"));
    }
    int systemError = 0;
    // The order of the checks picks the message: a cancel wins, then a read failure recorded by a
    // source, then libzip's own code with the system error.
    if (const std::optional<int> failed = close(archive, systemError)) {
        if (run_.cancelled() || *failed == ZIP_ER_CANCELLED) {
            return run_.fail(
                zipcodes::kAbort,
                QStringLiteral("zip: cancelled; nothing was written to %1").arg(zipFile));
        }
        if (!readFailure_.isEmpty()) {
            return run_.fail(zipcodes::kRead, readFailure_);
        }
        return run_.failLibzip(QStringLiteral("zip error: could not write %1").arg(zipFile),
                               *failed, systemError);
    }
    // Sizes are reported only at message level 0.
    if (run_.zip().MessageLevel() == 0) {
        reportSizes(entries);
    }
    return zipcodes::kOk;
}

std::optional<int> LibzipWriter::close(ZipHandle& archive, int& systemError) {
    // Registered just before closing, since libzip calls them while zip_close writes the archive.
    zip_register_progress_callback_with_state(archive.get(), 0.0, &LibzipWriter::progressCallback,
                                              nullptr, this);
    zip_register_cancel_callback_with_state(archive.get(), &LibzipWriter::cancelCallback, nullptr,
                                            this);
    // A successful zip_close frees the archive itself, so the handle must let go of it rather than
    // discard it.
    if (zip_close(archive.get()) == 0) {
        archive.release();
        return std::nullopt;
    }
    // The codes are read before reset(), since discarding the archive frees its error.
    zip_error_t* error = zip_get_error(archive.get());
    const int code = zip_error_code_zip(error);
    systemError = zip_error_code_system(error);
    archive.reset();
    // A handler's exception takes the place of the returned code.
    if (handlerFailure_) {
        std::rethrow_exception(handlerFailure_);
    }
    return code;
}

void LibzipWriter::reportSizes(const std::vector<PlannedEntry>& entries) {
    int zipError = ZIP_ER_OK;
    // The finished file is reopened read-only for the packed sizes; if it cannot be opened nothing
    // is reported.
    ZipHandle written = openArchive(run_.zip().ZipFile(), ZIP_RDONLY, zipError);
    if (!written) {
        return;
    }
    std::vector<ZipRun::PackedSize> sizes;
    for (const PlannedEntry& entry : entries) {
        const QString& name = entry.file->entryName;
        zip_stat_t stat;
        // An entry that stat cannot find by its name is left out of the report.
        if (zip_stat(written.get(), name.toUtf8().constData(), 0, &stat) == 0) {
            sizes.push_back({name, qint64(stat.size), qint64(stat.comp_size)});
        }
    }
    run_.reportPackedSizes(sizes);
}

LibzipWriter::Removal LibzipWriter::deleteMatching(zip_t* archive, const QStringList& specs) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    // deleted marks entries already removed, so that an entry matched by several specs is deleted
    // and reported once.
    std::vector<bool> deleted(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)), false);
    Removal removal;
    // An empty spec list never counts as all matched.
    removal.allMatched = !specs.isEmpty();
    for (const QString& spec : specs) {
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(spec));
        bool matched = false;
        for (zip_int64_t i = 0; i < count; ++i) {
            const auto index = static_cast<zip_uint64_t>(i);
            const char* raw = zip_get_name(archive, index, 0);
            if (raw == nullptr || !pattern.match(QString::fromUtf8(raw)).hasMatch()) {
                continue;
            }
            matched = true;
            // A failed zip_delete leaves the entry in place without a message, while the spec
            // still counts as matched.
            if (!deleted[index] && zip_delete(archive, index) == 0) {
                deleted[index] = true;
                removal.anyDeleted = true;
                run_.report(ZipRun::Line::Info,
                            QStringLiteral("deleting: ") + QString::fromUtf8(raw));
            }
        }
        if (!matched) {
            run_.report(ZipRun::Line::Failure,
                        QStringLiteral("zip warning: name not matched: %1").arg(spec));
            removal.allMatched = false;
        }
    }
    return removal;
}

bool LibzipWriter::removeMatching(const QStringList& specs) {
    const QString zipFile = run_.zip().ZipFile();
    int zipError = ZIP_ER_OK;
    ZipHandle archive = openArchive(zipFile, 0, zipError);
    if (!archive) {
        run_.failLibzip(QStringLiteral("zip error: could not open %1").arg(zipFile), zipError);
        return false;
    }
    const Removal removal = deleteMatching(archive.get(), specs);
    // With nothing deleted, the handle discards the archive on return and the file is left as it
    // was.
    if (!removal.anyDeleted) {
        run_.fail(zipcodes::kNothing,
                  QStringLiteral("zip error: Nothing to do! (%1)").arg(zipFile));
        return false;
    }
    // Only progress is registered here: a removal has no cancel callback.
    zip_register_progress_callback_with_state(archive.get(), 0.0, &LibzipWriter::progressCallback,
                                              nullptr, this);
    if (zip_close(archive.get()) < 0) {
        const int code = zip_error_code_zip(zip_get_error(archive.get()));
        archive.reset();
        if (handlerFailure_) {
            std::rethrow_exception(handlerFailure_);
        }
        run_.failLibzip(QStringLiteral("zip error: could not write %1").arg(zipFile), code);
        return false;
    }
    archive.release();
    // An unmatched spec makes the result false even though the other specs' deletions were
    // written.
    return removal.allMatched;
}

void LibzipWriter::entryOpened(int ordinal) {
    run_.startEntry(ordinal);
}

void LibzipWriter::readFailed(const QString& text) {
    // Only the latest read failure is kept.
    readFailure_ = text;
}

void LibzipWriter::handlerFailed(std::exception_ptr failure) {
    // Only the first exception is kept; later ones are dropped.
    if (!handlerFailure_) {
        handlerFailure_ = std::move(failure);
    }
}

// noexcept because libzip is C code: any exception is caught here and kept for close() to rethrow.
void LibzipWriter::progressCallback(zip_t* /*archive*/, double /*done*/, void* state) noexcept {
    auto* writer = static_cast<LibzipWriter*>(state);
    try {
        writer->run_.pumpIfDue();
    } catch (...) {
        writer->handlerFailed(std::current_exception());
    }
}

int LibzipWriter::cancelCallback(zip_t* /*archive*/, void* state) noexcept {
    auto* writer = static_cast<LibzipWriter*>(state);
    // Once a handler has failed, libzip is told to stop at once without running the pump again.
    if (writer->handlerFailure_) {
        return 1;
    }
    try {
        // libzip reports progress only for full buffers of packed data, so a run of small
        // files brings no progress calls; this one comes at least once per entry.
        writer->run_.pumpIfDue();
        return writer->run_.stopRequested() ? 1 : 0;
    } catch (...) {
        writer->handlerFailed(std::current_exception());
        return 1;
    }
}

}  // namespace quillbox::archive_detail
