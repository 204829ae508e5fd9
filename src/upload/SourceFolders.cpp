/*
 * Turns the files and folders a person gives into a list of DICOM files, each taken once, plus a
 * reason for everything left out. readSources feeds every argument to one SourceReader, which
 * holds the scan and the device and inode of each file taken. A folder is walked at any depth; its
 * DICOMDIRs are resolved first through filesOfDicomDir, then the other entries are checked with
 * lstat and beginsLikeDicom. A DICOMDIR reference is resolved one component at a time, ignoring
 * letter case and ";1", and must stay below the DICOMDIR's folder.
 */
#include "upload/SourceFolders.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <utility>

#include "core/SessionError.h"
#include "platform/DicomFileIo.h"

namespace quillbox {
namespace {

// A file with a preamble has 128 bytes, then "DICM"; 132 bytes decide the test.
constexpr qsizetype kPreambleLength = 128;
constexpr qsizetype kHeadLength = kPreambleLength + 4;
// How many files are looked at between two calls of whileReading.
constexpr int kFilesPerServe = 64;

// The bytes 02 00 give 2.
quint16 littleEndian16(const char* bytes) {
    return static_cast<quint16>(static_cast<uchar>(bytes[0]) | static_cast<uchar>(bytes[1]) << 8);
}

// The first test accepts a file with a preamble. The fallback takes a data set without one: its
// first tag's group, read little-endian, must be 0002 or 0008. Then either two capital letters
// follow as an explicit VR, or a 32-bit length below 16 MiB or the undefined length 0xffffffff.
bool headLooksLikeDicom(const char* head, qsizetype size) {
    if (size >= kHeadLength && std::memcmp(head + kPreambleLength, "DICM", 4) == 0) {
        return true;
    }
    // A tag plus a VR or length needs 8 bytes.
    if (size < 8) {
        return false;
    }
    const quint16 group = littleEndian16(head);
    if (group != 0x0002 && group != 0x0008) {
        return false;
    }
    // Explicit VR: two upper-case letters follow the tag; implicit: a plausible length.
    const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (upper(head[4]) && upper(head[5])) {
        return true;
    }
    // The bytes 0A 00 00 00 give length 10, which is accepted.
    const quint32 length = littleEndian16(head + 4) | quint32(littleEndian16(head + 6)) << 16;
    return length < (1u << 24) || length == 0xffffffffu;
}

bool isDicomDirName(const QString& name) {
    return name.compare(QLatin1String("DICOMDIR"), Qt::CaseInsensitive) == 0 ||
           name.compare(QLatin1String("DICOMDIR;1"), Qt::CaseInsensitive) == 0;
}

// The entry of `folder` called `component`, as a disc may spell it: another letter case, or
// with the ISO 9660 version ";1". Empty when there is none.
QString findEntry(const QDir& folder, const QString& component) {
    // The exact spelling is tried first, before listing the folder.
    if (QFileInfo::exists(folder.filePath(component))) {
        return folder.filePath(component);
    }
    const QString versioned = component + QStringLiteral(";1");
    // Hidden and system entries are listed too; the first name in the listing that matches wins.
    for (const QString& name :
         folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.compare(component, Qt::CaseInsensitive) == 0 ||
            name.compare(versioned, Qt::CaseInsensitive) == 0) {
            return folder.filePath(name);
        }
    }
    return {};
}

// A Referenced File ID, one component after the other, below `root`; empty (with why) for a
// component that could climb out of it or that is not there.
QString resolveReference(const QDir& root, const QStringList& components, QString& why) {
    // path starts at the absolute root, and each component replaces it with the entry found there.
    QString path = root.absolutePath();
    for (const QString& raw : components) {
        const QString component = raw.trimmed();
        // A component that is empty, ".", ".." or holds a slash could name the folder itself,
        // climb out of it or carry a further path, so it is refused before any lookup.
        if (component.isEmpty() || component == u'.' || component == QLatin1String("..") ||
            component.contains(u'/')) {
            why = QStringLiteral("DICOMDIR refers outside its folder");
            return {};
        }
        path = findEntry(QDir(path), component);
        if (path.isEmpty()) {
            why = QStringLiteral("listed in DICOMDIR but missing");
            return {};
        }
    }
    // A link on the way could still lead elsewhere.
    if (!QFileInfo(path).canonicalFilePath().startsWith(root.canonicalPath() + u'/')) {
        why = QStringLiteral("DICOMDIR refers outside its folder");
        return {};
    }
    return path;
}

using FileIdentity = std::pair<quint64, quint64>;

// Device and inode name a file whatever path reached it.
FileIdentity identityOf(const struct stat& status) {
    return {quint64(status.st_dev), quint64(status.st_ino)};
}

// One reader serves one readSources call and gathers its whole SourceScan.
class SourceReader {
  public:
    explicit SourceReader(const std::function<void()>& whileReading)
        : whileReading_(whileReading) {}

    void readArgument(const QString& argument);
    // Moves the scan out; call it once, after the last argument.
    SourceScan take() { return std::move(scan_); }

  private:
    void readFolder(const QString& folder);
    void readDicomDir(const QString& dicomDir);
    void take(const QString& path);
    void take(const QString& path, FileIdentity identity);
    void skip(const QString& path, const QString& reason);
    void serve();

    // A reference to the caller's function, so the reader must not outlive it; readSources keeps
    // both within one call.
    const std::function<void()>& whileReading_;
    SourceScan scan_;
    // The files taken, by device and inode: a link, a second spelling of a folder or a
    // DICOMDIR's reference lead to the same file without resolving every path.
    QSet<FileIdentity> seen_;
    int sinceServe_ = 0;
};

// Every 64th call runs the callback and restarts the count; an empty function is passed over.
// Anything the callback throws leaves readSources at once.
void SourceReader::serve() {
    if (++sinceServe_ >= kFilesPerServe) {
        sinceServe_ = 0;
        if (whileReading_) {
            whileReading_();
        }
    }
}

// stat follows links, so an argument or a DICOMDIR reference that is a link counts by its target.
// If stat fails, the path is still taken, just without the duplicate check.
void SourceReader::take(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0) {
        take(path, identityOf(status));
    } else {
        scan_.files << QFileInfo(path).absoluteFilePath();
    }
}

// A repeat is dropped without a skip entry; the path that came first stays in the list.
void SourceReader::take(const QString& path, FileIdentity identity) {
    if (seen_.contains(identity)) {
        return;
    }
    seen_.insert(identity);
    scan_.files << QFileInfo(path).absoluteFilePath();
}

void SourceReader::skip(const QString& path, const QString& reason) {
    scan_.skipped << SourceSkip{QFileInfo(path).absoluteFilePath(), reason};
}

// Files a DICOMDIR lists are taken without a content check; the references it cannot resolve
// arrive as skips.
void SourceReader::readDicomDir(const QString& dicomDir) {
    QList<SourceSkip> skipped;
    const QStringList files = filesOfDicomDir(dicomDir, skipped);
    scan_.skipped << skipped;
    for (const QString& file : files) {
        take(file);
        serve();
    }
}

// A plain file argument is taken without a content check, unlike a file found in a folder.
void SourceReader::readArgument(const QString& argument) {
    const QFileInfo info(argument);
    if (info.isDir()) {
        readFolder(info.absoluteFilePath());
    } else if (!info.exists()) {
        scan_.missing << argument;
    } else if (isDicomDirName(info.fileName())) {
        readDicomDir(info.absoluteFilePath());
    } else {
        take(info.absoluteFilePath());
    }
}

// The listing is gathered in full before any file is taken. Without QDirIterator::FollowSymlinks,
// links to folders are not descended; links to files are listed and skipped below.
void SourceReader::readFolder(const QString& folder) {
    QStringList entries;
    QDirIterator walk(folder, QDir::Files | QDir::System | QDir::Hidden,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        entries << walk.next();
    }
    // The same order on every file system, so a listing and a package come out alike.
    entries.sort();
    QStringList others;
    for (const QString& entry : std::as_const(entries)) {
        // DICOMDIRs go first so their files hold their identities before the walk meets them
        // again; a DICOMDIR that is a link is treated like any other link.
        if (isDicomDirName(QFileInfo(entry).fileName()) && !QFileInfo(entry).isSymLink()) {
            readDicomDir(entry);
            skip(entry, QStringLiteral("DICOMDIR: the files it lists are taken"));
        } else {
            others << entry;
        }
    }
    for (const QString& entry : std::as_const(others)) {
        serve();
        struct stat status {};
        // lstat, not stat, so a link is reported as a link instead of being followed.
        if (::lstat(QFile::encodeName(entry).constData(), &status) != 0) {
            skip(entry, QStringLiteral("cannot be read (") +
                            QString::fromLocal8Bit(std::strerror(errno)) + u')');
            continue;
        }
        if (S_ISLNK(status.st_mode)) {
            skip(entry, QStringLiteral("a link, not followed"));
            continue;
        }
        // The file was already taken through a DICOMDIR or an earlier argument.
        if (seen_.contains(identityOf(status))) {
            continue;
        }
        QString whyNot;
        if (beginsLikeDicom(entry, &whyNot)) {
            take(entry, identityOf(status));
        } else {
            skip(entry, whyNot);
        }
    }
}

}  // namespace

bool beginsLikeDicom(const QString& path, QString* whyNot) {
    // It returns false so that a test can end with "|| refuse(...)".
    const auto refuse = [whyNot](const QString& why) {
        if (whyNot != nullptr) {
            *whyNot = why;
        }
        return false;
    };
    // O_NOFOLLOW makes a link fail with ELOOP, reported as a link. O_NONBLOCK keeps the open from
    // waiting on a FIFO.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        return refuse(error == ELOOP ? QStringLiteral("a link, not followed")
                                     : QStringLiteral("cannot be read (") +
                                           QString::fromLocal8Bit(std::strerror(error)) + u')');
    }
    struct stat status {};
    char head[kHeadLength];
    qsizetype filled = 0;
    // The type is checked on the descriptor just opened, so the check and the read concern the
    // same file.
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    // The loop retries on EINTR and stops at end of file or on an error; a file shorter than 132
    // bytes is still judged on the bytes it has.
    while (regular && filled < kHeadLength) {
        const ssize_t count = ::read(fd, head + filled, size_t(kHeadLength - filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        filled += count;
    }
    ::close(fd);
    if (!regular) {
        return refuse(QStringLiteral("not a regular file"));
    }
    return headLooksLikeDicom(head, filled) || refuse(QStringLiteral("not a DICOM file"));
}

QStringList filesOfDicomDir(const QString& dicomDir, QList<SourceSkip>& skipped) {
    DcmFileFormat file;
    try {
        // A load failure becomes a skip for the DICOMDIR, not an exception for the caller.
        loadDicomFile(file, dicomDir);
    } catch (const SessionFailure& failure) {
        skipped << SourceSkip{
            dicomDir, QStringLiteral("DICOMDIR cannot be read: ") + failure.error().description};
        return {};
    }
    DcmSequenceOfItems* records = nullptr;
    if (file.getDataset()->findAndGetSequence(DCM_DirectoryRecordSequence, records).bad() ||
        records == nullptr) {
        skipped << SourceSkip{dicomDir, QStringLiteral("DICOMDIR lists no files")};
        return {};
    }
    const QDir root = QFileInfo(dicomDir).absoluteDir();
    QStringList files;
    for (unsigned long i = 0; i < records->card(); ++i) {
        OFString reference;
        if (records->getItem(i)->findAndGetOFStringArray(DCM_ReferencedFileID, reference).bad() ||
            reference.empty()) {
            continue;  // patient, study and series records refer to no file
        }
        // A Referenced File ID's values are separated by backslashes, so "IMAGES\IM0001" becomes
        // IMAGES and IM0001. Empty parts are kept so that resolveReference refuses them.
        const QStringList components =
            QString::fromLatin1(reference.c_str()).split(u'\\', Qt::KeepEmptyParts);
        QString why;
        const QString path = resolveReference(root, components, why);
        if (path.isEmpty()) {
            // The skip names the reference as a slash path below the folder, even though it did
            // not resolve.
            skipped << SourceSkip{root.filePath(components.join(u'/')), why};
        } else {
            files << path;
        }
    }
    return files;
}

// Arguments are read in the order given, and a file reached by two of them is taken once.
SourceScan readSources(const QStringList& paths, const std::function<void()>& whileReading) {
    SourceReader reader(whileReading);
    for (const QString& path : paths) {
        reader.readArgument(path);
    }
    return reader.take();
}

}  // namespace quillbox
