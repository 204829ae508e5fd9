#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>

#include "kit/DicomFactory.h"
#include "kit/DicomTree.h"
#include "kit/TempHome.h"
#include "upload/SourceFolders.h"

namespace quillbox {
namespace {

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

// A disc with its DICOMDIR, nested folders, files that are no images and images without
// ".dcm": every image is taken exactly once, whichever way it is reached, and every other
// file is named with its reason.
TEST(SourceFolders, EveryImageOnceAndEveryOtherFileSkippedWithItsReason) {
    test::TempHome home;
    const test::DicomTree tree = test::makeDicomTree(home.scratch());
    ASSERT_EQ(tree.images.size(), 5);

    // The loose folder twice and one of its images on its own as well.
    const SourceScan scan =
        readSources({tree.disc, tree.loose, tree.loose + QStringLiteral("/a.dcm"), tree.loose});

    EXPECT_EQ(sorted(scan.files), sorted(tree.images));
    EXPECT_TRUE(scan.missing.isEmpty());
    std::map<QString, QString> reasons;
    for (const SourceSkip& skip : scan.skipped) {
        reasons[skip.path] = skip.reason;
    }
    for (const QString& other : tree.notImages) {
        EXPECT_EQ(reasons.count(other), 1u) << other.toStdString();
    }
    EXPECT_EQ(reasons[tree.loose + QStringLiteral("/fake.dcm")],
              QStringLiteral("not a DICOM file"));
    EXPECT_EQ(reasons[tree.loose + QStringLiteral("/link.dcm")],
              QStringLiteral("a link, not followed"));
    EXPECT_TRUE(
        reasons[tree.disc + QStringLiteral("/DICOMDIR")].startsWith(QStringLiteral("DICOMDIR")));
}

// The DICOMDIR alone stands for its files; what it names and the disc lacks is reported.
TEST(SourceFolders, DicomDirAloneGivesItsFilesAndReportsBadReferences) {
    test::TempHome home;
    const test::DicomTree tree = test::makeDicomTree(home.scratch());
    ASSERT_EQ(tree.images.size(), 5);
    ASSERT_TRUE(QFile::remove(tree.disc + QStringLiteral("/images/IM2")));

    const SourceScan scan = readSources(
        {tree.disc + QStringLiteral("/DICOMDIR"), home.scratch() + QStringLiteral("/none")});

    EXPECT_EQ(sorted(scan.files), sorted({tree.images.at(0), tree.images.at(2)}));
    EXPECT_EQ(scan.missing, QStringList{home.scratch() + QStringLiteral("/none")});
    ASSERT_EQ(scan.skipped.size(), 1);
    EXPECT_EQ(scan.skipped.front().reason, QStringLiteral("listed in DICOMDIR but missing"));

    // A damaged DICOMDIR is named as such; the rest of the folder is still read.
    QFile dicomDir(tree.disc + QStringLiteral("/DICOMDIR"));
    ASSERT_TRUE(dicomDir.open(QIODevice::WriteOnly | QIODevice::Truncate));
    dicomDir.write(QByteArray(128, '\0') + "DICM" + QByteArray(20, '\xff'));
    dicomDir.close();
    const SourceScan damaged = readSources({tree.disc});
    EXPECT_EQ(sorted(damaged.files), sorted({tree.images.at(0), tree.images.at(2)}));
    bool named = false;
    for (const SourceSkip& skip : damaged.skipped) {
        named = named || skip.reason.startsWith(QStringLiteral("DICOMDIR cannot be read"));
    }
    EXPECT_TRUE(named);
}

// A disc whose folder or file is a link to somewhere else: what the DICOMDIR names through the
// link is refused, whatever the link points at, and never taken.
TEST(SourceFolders, DicomDirReferencesThroughALinkOnTheDiscAreRefused) {
    struct Case {
        const char* what;
        const char* linked;  // below the disc, replaced by a link to a copy outside it
        int refused;
    };
    const Case cases[] = {
        {"the images folder", "images", 3},
        {"one image", "images/IM2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempHome home;
        const test::DicomTree tree = test::makeDicomTree(home.scratch());
        ASSERT_EQ(tree.images.size(), 5);
        const QString inside = tree.disc + u'/' + QString::fromLatin1(c.linked);
        const QString outside = home.scratch() + QStringLiteral("/elsewhere");
        ASSERT_TRUE(QDir().rename(inside, outside));
        ASSERT_TRUE(QFile::link(outside, inside));

        const SourceScan scan = readSources({tree.disc + QStringLiteral("/DICOMDIR")});

        EXPECT_EQ(scan.files.size(), 3 - c.refused);
        for (const QString& file : scan.files) {
            EXPECT_FALSE(QFileInfo(file).canonicalFilePath().startsWith(outside))
                << file.toStdString();
        }
        ASSERT_EQ(scan.skipped.size(), c.refused);
        for (const SourceSkip& skip : scan.skipped) {
            EXPECT_EQ(skip.reason, QStringLiteral("DICOMDIR refers outside its folder"));
        }
    }
}

}  // namespace
}  // namespace quillbox
