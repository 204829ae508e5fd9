/*
 * Files each image received over DICOM under the folder. temporaryName hands out a fresh name to
 * receive into, and file must then be called with that name. file checks the image, reads its
 * header and renames it to <study UID>/<SOP instance UID>.dcm, or deletes it and gives a reason.
 * The process id plus the atomic sequence keep temporary names apart between calls and between
 * processes sharing the folder.
 */
#include "viewer/ImageFiler.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdio>

#include "core/SessionError.h"
#include "platform/DicomFileCheck.h"
#include "platform/DicomFileIo.h"
#include "viewer/PacsNode.h"

namespace quillbox {
namespace {

// Only this user may read what arrives: the images name patients.
bool makePrivateFolder(const QString& path) {
    if (!QDir().mkpath(path)) {
        return false;
    }
    // mkpath also succeeds on an existing folder, so the mode is set again on every call, and the
    // chmod result decides the answer.
    return ::chmod(QFile::encodeName(path).constData(), S_IRWXU) == 0;
}

QString headerText(DcmFileFormat& file, const DcmTagKey& tag) {
    OFString value;
    // A missing tag leaves value empty, which isValidUid refuses later.
    file.getDataset()->findAndGetOFString(tag, value);
    return QString::fromLatin1(value.c_str()).trimmed();
}

FiledImage refused(const QString& temporary, const QString& why) {
    QFile::remove(temporary);
    return FiledImage{{}, {}, why};
}

}  // namespace

ImageFiler::ImageFiler(QString folder) : folder_(std::move(folder)) {}

QString ImageFiler::temporaryName() {
    if (!makePrivateFolder(folder_)) {
        throw SessionFailure(makeError(errors::kPathFileAccessError,
                                       QStringLiteral("cannot make the folder ") + folder_));
    }
    return QDir(folder_).filePath(
        QStringLiteral(".incoming-%1-%2.part").arg(::getpid()).arg(sequence_.fetch_add(1)));
}

FiledImage ImageFiler::file(const QString& temporary) {
    const DicomFileCheck check = checkDicomFile(temporary);
    if (!check.readable()) {
        return refused(temporary, check.reason);
    }
    DcmFileFormat header;
    try {
        loadDicomFile(header, temporary);
    } catch (const SessionFailure& failure) {
        return refused(temporary, failure.error().description);
    }
    const QString studyUid = headerText(header, DCM_StudyInstanceUID);
    const QString imageUid = headerText(header, DCM_SOPInstanceUID);
    // Both UIDs become parts of the path, so only digit-and-dot texts get past this point.
    if (!isValidUid(studyUid) || !isValidUid(imageUid)) {
        return refused(temporary,
                       QStringLiteral("the image has no valid study or SOP instance UID"));
    }
    const QString studyFolder = QDir(folder_).filePath(studyUid);
    const QString target = QDir(studyFolder).filePath(imageUid + QStringLiteral(".dcm"));
    // rename replaces an existing target, so an image received twice overwrites its own file; on
    // either failure the temporary file is removed.
    if (!makePrivateFolder(studyFolder) ||
        std::rename(QFile::encodeName(temporary).constData(),
                    QFile::encodeName(target).constData()) != 0) {
        return refused(temporary, QStringLiteral("cannot file the image as ") + target);
    }
    return FiledImage{target, studyUid, {}};
}

}  // namespace quillbox
