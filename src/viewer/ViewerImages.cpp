/*
 * Sorts the files a run looks at into images, skipped files and others, and groups them into run
 * steps by folder or by single file. lookAt checks the name first, opens the file without
 * following links or blocking, requires a regular file, reads up to 132 bytes for beginsLikeDicom,
 * and only then lets checkDicomFile test the structure. peekImageSyntax reads only files that
 * passed this, first from the meta header alone, then from the data set.
 */
#include "viewer/ViewerImages.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "platform/DicomFileCheck.h"

namespace quillbox {
namespace {

constexpr qsizetype kPreambleLength = 128;
// The preamble plus the four-byte "DICM" mark, 132 bytes in all.
constexpr qsizetype kHeadLength = kPreambleLength + 4;

// Low byte first: bytes 08 00 give 0x0008. The caller must ensure that at + 1 is inside the array.
quint16 littleEndian16(const QByteArray& bytes, qsizetype at) {
    return static_cast<quint16>(static_cast<uchar>(bytes.at(at)) |
                                static_cast<uchar>(bytes.at(at + 1)) << 8);
}

bool isUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

bool beginsLikeDicom(const QByteArray& head) {
    if (head.size() >= kHeadLength && head.mid(kPreambleLength, 4) == "DICM") {
        return true;
    }
    // A data set written without preamble starts with its meta group or its first group of
    // identifying attributes; in explicit VR the two letters of the VR follow the tag.
    if (head.size() < 8) {
        return false;
    }
    // Only the tag's group is tested; its element in bytes 2 and 3 is ignored.
    const quint16 group = littleEndian16(head, 0);
    if (group != 0x0002 && group != 0x0008) {
        return false;
    }
    if (isUpperLetter(head.at(4)) && isUpperLetter(head.at(5))) {
        return true;
    }
    // Implicit VR: bytes 4 to 7 are a 32-bit length. Bytes 04 00 00 00 give 4 and pass; any value
    // at or above 1 << 24 fails unless it is 0xffffffff, the undefined length.
    const quint32 length = littleEndian16(head, 4) | static_cast<quint32>(littleEndian16(head, 6))
                                                         << 16;
    return length < (1u << 24) || length == 0xffffffffu;
}

// Works on a copy, so path and shownName stay as lookAt set them.
LookedAtFile skipped(LookedAtFile file, const QString& reason) {
    file.kind = LookedAtFile::Kind::Skipped;
    file.skipReason = reason;
    return file;
}

// A closed-on-exit file descriptor.
class Descriptor {
  public:
    // Takes ownership; a negative value, as from a failed open, is never closed.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

bool isDcmName(const QString& name) {
    return name.endsWith(QLatin1String(".dcm"));
}

LookedAtFile lookAt(const QString& path, const QString& shownName) {
    // Starts as Other with an absolute path, so a file not named "*.dcm" returns here unopened.
    LookedAtFile file{QFileInfo(path).absoluteFilePath(), shownName, LookedAtFile::Kind::Other, {}};
    if (!isDcmName(QFileInfo(path).fileName())) {
        return file;
    }
    // Not following a link, and not waiting for a writer to a named pipe: such a file is
    // turned down below without ever blocking.
    const Descriptor fd(::open(QFile::encodeName(file.path).constData(),
                               O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT) {
            return skipped(file, QStringLiteral("not found"));
        }
        // With O_NOFOLLOW, a link as the last path component fails with ELOOP.
        if (error == ELOOP) {
            return skipped(file, QStringLiteral("not a regular file"));
        }
        return skipped(file, QStringLiteral("cannot be read (") +
                                 QString::fromLocal8Bit(std::strerror(error)) + u')');
    }
    struct stat status {};
    // fstat on the open descriptor checks the very file that was opened; directories, pipes and
    // devices are turned down here.
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return skipped(file, QStringLiteral("not a regular file"));
    }
    QByteArray head(kHeadLength, '\0');
    qsizetype filled = 0;
    // Retries a read cut short by a signal and stops at end of file or on any other error. A
    // 10-byte file leaves a head of 10 bytes, too short for the mark, so only the no-preamble test
    // can accept it.
    while (filled < kHeadLength) {
        const ssize_t count =
            ::read(fd.get(), head.data() + filled, static_cast<size_t>(kHeadLength - filled));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            break;
        }
        filled += count;
    }
    head.truncate(filled);
    if (!beginsLikeDicom(head)) {
        return skipped(file, QStringLiteral("not a DICOM file"));
    }
    // The toolkit trusts lengths and nesting; whatever reads this file later (the syntax
    // peek, the send) may only see it once its structure held.
    if (const DicomFileCheck check = checkDicomFile(file.path); !check.readable()) {
        return skipped(file, check.reason);
    }
    file.kind = LookedAtFile::Kind::Image;
    return file;
}

std::vector<RunStep> stepsForFolders(const QStringList& folders) {
    std::vector<RunStep> steps;
    // Each folder gives one step, even a missing one, whose step then holds no files.
    for (const QString& folder : folders) {
        RunStep& step = steps.emplace_back();
        if (!QFileInfo(folder).isDir()) {
            step.missingFolder = folder;
            continue;
        }
        const QDir base(folder);
        QDirIterator entries(folder,
                             QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            entries.next();
            const QFileInfo entry = entries.fileInfo();
            // A link to a folder is not skipped here: if named "*.dcm" it reaches lookAt, which
            // turns it down as a link.
            if (entry.isDir() && !entry.isSymLink()) {
                continue;  // entered by the iterator itself
            }
            // With folder /a and file /a/b/c.dcm, the shown name is "b/c.dcm".
            step.files.push_back(lookAt(entry.filePath(), base.relativeFilePath(entry.filePath())));
        }
    }
    return steps;
}

std::vector<RunStep> stepsForFiles(const QStringList& files) {
    std::vector<RunStep> steps;
    for (const QString& path : files) {
        // Each file is its own step, shown by its file name alone.
        steps.push_back(RunStep{{}, {lookAt(path, QFileInfo(path).fileName())}});
    }
    return steps;
}

std::optional<ImageSyntax> peekImageSyntax(const QString& path) {
    const OFFilename name(QFile::encodeName(path).constData());
    {
        DcmFileFormat meta;
        if (meta.loadFile(name, EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_metaOnly)
                .good()) {
            OFString sopClass;
            OFString transferSyntax;
            meta.getMetaInfo()->findAndGetOFString(DCM_MediaStorageSOPClassUID, sopClass);
            meta.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, transferSyntax);
            // A meta header without both UIDs falls through to reading the data set.
            if (!sopClass.empty() && !transferSyntax.empty()) {
                return ImageSyntax{sopClass.c_str(), transferSyntax.c_str()};
            }
        }
    }
    DcmFileFormat file;
    // A read length of 256 leaves larger values unloaded, while the toolkit still detects the
    // syntax the data set was written in.
    if (file.loadFile(name, EXS_Unknown, EGL_noChange, 256, ERM_autoDetect).bad()) {
        return std::nullopt;
    }
    OFString sopClass;
    file.getDataset()->findAndGetOFString(DCM_SOPClassUID, sopClass);
    const E_TransferSyntax syntax = file.getDataset()->getOriginalXfer();
    // No SOP class, or a syntax the toolkit could not tell, gives nullopt.
    if (sopClass.empty() || syntax == EXS_Unknown) {
        return std::nullopt;
    }
    // Turns the toolkit's syntax value back into its UID string.
    return ImageSyntax{sopClass.c_str(), DcmXfer(syntax).getXferID()};
}

}  // namespace quillbox
