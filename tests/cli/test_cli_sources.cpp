#include <gtest/gtest.h>

#include <QProcess>

#include "kit/CliRunner.h"
#include "kit/DicomTree.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

// `pack` given a disc with its DICOMDIR and a folder of loose files: the package holds each
// image exactly once, and what was not taken is listed with its reason.
TEST(CliSources, PackTakesEveryImageOfFoldersAndDiscsExactlyOnce) {
    test::TempHome home;
    const test::DicomTree tree = test::makeDicomTree(home.scratch());
    ASSERT_EQ(tree.images.size(), 5);

    const test::CliRun run =
        test::runCliAt(home.home(), {QStringLiteral("pack"), tree.disc, tree.loose});

    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    const QString package = run.out.section(u'\n', 0, 0);
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), package});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    const QStringList entries =
        QString::fromLocal8Bit(unzip.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(entries.size(), tree.images.size()) << entries.join(u' ').toStdString();
    for (const QString& other : tree.notImages) {
        EXPECT_TRUE(run.err.contains(QStringLiteral("skipped ") + other)) << run.err.toStdString();
    }
}

}  // namespace
}  // namespace quillbox
