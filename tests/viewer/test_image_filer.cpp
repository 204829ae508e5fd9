// What arrives over DICOM is filed only after the checks every folder file gets.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "kit/DicomFactory.h"
#include "kit/Files.h"
#include "viewer/ImageFiler.h"

namespace quillbox {
namespace {

// Writes an 8 by 8 CT image at path; change may edit the dataset, and passing {} leaves the
// factory's defaults.
void ctWith(const QString& path, const std::function<void(DcmItem&)>& change) {
    test::CtImageOptions options;
    options.rows = 8;
    options.columns = 8;
    options.extend = change;
    test::writeCtImage(path, options);
}

// Each case writes what a sender might deliver into the temporary file, and whether the
// filer keeps it. Nothing may land outside the inbox, and a refused file is gone.
TEST(ImageFiler, KeepsCheckedImagesAndRefusesTheRestWithAReason) {
    // deliver fills the filer's temporary file. reasonPart is text the refusal must contain; an
    // empty one matches any refusal, because QString::contains finds the empty string in any
    // string.
    struct Case {
        const char* what;
        std::function<void(const QString&)> deliver;
        bool kept;
        QString reasonPart;
    };
    const Case cases[] = {
        {"a plain image", [](const QString& path) { ctWith(path, {}); }, true, {}},
        {"no DICOM at all",
         [](const QString& path) { test::writeFile(path, QByteArrayLiteral("hello")); },
         false,
         {}},
        {"sequences nested too deep",
         [](const QString& path) { test::writeNestedSequences(path, 1000); },
         false,
         {}},
        {"a SOP instance UID that climbs out",
         [](const QString& path) {
             // If a UID holding ../ were used as a file or folder name it would lead out of the
             // inbox. The filer must refuse it and name the UID in its reason.
             ctWith(path, [](DcmItem& item) {
                 item.putAndInsertString(DCM_SOPInstanceUID, "../../escaped");
             });
         },
         false, QStringLiteral("UID")},
        {"a study UID that climbs out",
         [](const QString& path) {
             ctWith(path,
                    [](DcmItem& item) { item.putAndInsertString(DCM_StudyInstanceUID, "../.."); });
         },
         false, QStringLiteral("UID")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh temporary directory and filer for each case, so files from one case never count
        // in the next.
        QTemporaryDir dir;
        const QString inbox = dir.filePath(QStringLiteral("inbox"));
        ImageFiler filer(inbox);
        // The temporary file must be gone after file(), whether the image was kept or refused.
        const QString temporary = filer.temporaryName();
        c.deliver(temporary);
        const FiledImage filed = filer.file(temporary);
        EXPECT_FALSE(QFile::exists(temporary));
        if (c.kept) {
            EXPECT_TRUE(filed.refusal.isEmpty()) << filed.refusal.toStdString();
            // A kept image lies in a folder named by its study UID directly below the inbox.
            EXPECT_EQ(QFileInfo(filed.path).absolutePath(), QDir(inbox).filePath(filed.studyUid));
            EXPECT_EQ(test::filesBelow(inbox).size(), 1);
        } else {
            EXPECT_TRUE(filed.path.isEmpty());
            EXPECT_FALSE(filed.refusal.isEmpty());
            EXPECT_TRUE(filed.refusal.contains(c.reasonPart)) << filed.refusal.toStdString();
            EXPECT_TRUE(test::filesBelow(inbox).isEmpty());
        }
        // Putting inbox/ before each inbox path makes it relative to dir. Equality then means dir
        // holds no file outside the inbox.
        EXPECT_EQ(test::filesBelow(dir.path()),
                  test::filesBelow(inbox).replaceInStrings(QRegularExpression(QStringLiteral("^")),
                                                           QStringLiteral("inbox/")))
            << "a file landed outside the inbox";
        // 0x0077 masks the group and other bits of QFileDevice::Permissions; zero leaves access to
        // the owner alone.
        EXPECT_EQ(QFileInfo(inbox).permissions() & 0x0077, 0) << "the inbox is open to others";
    }
}

// The same image received twice is one file.
TEST(ImageFiler, AnImageReceivedAgainReplacesItsFile) {
    QTemporaryDir dir;
    ImageFiler filer(dir.filePath(QStringLiteral("inbox")));
    const QString source = dir.filePath(QStringLiteral("source.dcm"));
    ctWith(source, {});
    QString first;
    // The same source copied in twice keeps its UIDs, so the second file() must return the same
    // path and leave a single file.
    for (int round = 0; round < 2; ++round) {
        const QString temporary = filer.temporaryName();
        ASSERT_TRUE(QFile::copy(source, temporary));
        const FiledImage filed = filer.file(temporary);
        ASSERT_TRUE(filed.refusal.isEmpty()) << filed.refusal.toStdString();
        if (round == 0) {
            first = filed.path;
        }
        EXPECT_EQ(filed.path, first);
    }
    EXPECT_EQ(test::filesBelow(filer.folder()).size(), 1);
}

}  // namespace
}  // namespace quillbox
