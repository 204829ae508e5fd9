#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "kit/DicomFactory.h"
#include "kit/Failures.h"
#include "kit/StandInViewerFixture.h"
#include "kit/TempHome.h"
#include "viewer/ViewerCatalogue.h"

namespace quillbox {
namespace {

using test::TempHome;

TEST(ViewerCatalogueTest, StandInCatalogueOpensReadOnlyWithTheColumnsTheBrowserNeeds) {
    TempHome home;
    const QString folder = home.scratch() + QStringLiteral("/viewer");
    test::StandInViewerFixture viewer(folder);
    ASSERT_TRUE(viewer.isReady());
    // Two images filed the way the browser finds them.
    test::CtImageOptions options;
    // Eight by eight keeps the images tiny; the row loop below checks that ImageRows reads back as
    // this same 8.
    options.rows = options.columns = 8;
    const test::WrittenImage first =
        test::writeCtImage(home.scratch() + QStringLiteral("/one.dcm"), options);
    // Only the second image gets another patient name, so the two rows differ by family name as
    // well as by UID.
    options.patientName = QStringLiteral("Adams^Eve");
    const test::WrittenImage second =
        test::writeCtImage(home.scratch() + QStringLiteral("/two.dcm"), options);
    QProcess fill;
    fill.start(test::standInViewerProgram(),
               {QStringLiteral("fill"), folder, first.path, second.path});
    ASSERT_TRUE(fill.waitForFinished(60000));
    ASSERT_EQ(fill.exitCode(), 0) << fill.readAllStandardError().toStdString();

    const ViewerFolder files(folder);
    EXPECT_EQ(catalogueKind(files.database()), CatalogueKind::Sqlite);
    ViewerCatalogue catalogue = ViewerCatalogue::open(
        files, QStringLiteral("admin"), QStringLiteral("kelvo"), QStringLiteral("catalogue-test"));
    QSqlQuery query(catalogue.database());
    ASSERT_TRUE(query.exec(QString::fromLatin1(kCatalogueQuery)))
        << query.lastError().text().toStdString();
    const QSqlRecord record = query.record();
    for (const char* column : kCatalogueColumns) {
        EXPECT_GE(record.indexOf(QString::fromLatin1(column)), 0) << column;
    }
    QStringList rows;
    while (query.next()) {
        const QString uid = query.value(QStringLiteral("ImageUID")).toString();
        // Each row becomes "family name/UID", so a single list comparison checks both the rows'
        // content and their order.
        rows << query.value(QStringLiteral("PatNachname")).toString() + u'/' + uid;
        EXPECT_TRUE(QFile::exists(files.imageFile(uid))) << uid.toStdString();
        EXPECT_EQ(query.value(QStringLiteral("ImageRows")).toInt(), 8);
    }
    // The second image's row is expected first, so this also pins the order in which
    // kCatalogueQuery returns rows.
    EXPECT_EQ(rows, (QStringList{QStringLiteral("Adams/") + second.sopInstanceUid,
                                 QStringLiteral("M\u00fcller/") + first.sopInstanceUid}));
    // The viewer's files are never written through our connection.
    QSqlQuery write(catalogue.database());
    // The delete must fail, which shows that the connection from open() cannot change the
    // catalogue.
    EXPECT_FALSE(write.exec(QStringLiteral("delete from Images")));
}

TEST(ViewerCatalogueTest, OtherFilesAreErrorsThatNeverShowThePassword) {
    TempHome home;
    const QString folder = home.scratch();
    const ViewerFolder files(folder);
    struct Case {
        const char* what;
        QByteArray bytes;  // empty: no file at all
        CatalogueKind kind;
    };
    // 64 zero bytes with the text "Standard Jet DB" at offset 4 are all it takes for catalogueKind
    // to report Jet.
    QByteArray jet(64, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    const Case cases[] = {
        {"missing", {}, CatalogueKind::Missing},
        {"text file", QByteArrayLiteral("not a database at all, just some words"),
         CatalogueKind::Unknown},
        {"Jet file without a driver", jet, CatalogueKind::Jet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the file first means the "missing" case really has no file, and no case sees
        // the bytes of the one before it.
        QFile::remove(files.database());
        if (!c.bytes.isEmpty()) {
            QFile file(files.database());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.bytes);
        }
        EXPECT_EQ(catalogueKind(files.database()), c.kind);
        // The lambda only opens the catalogue; failureOf yields what that open raised, and empty
        // means it opened, which the assertion below reports as "opened".
        const auto failure = test::failureOf([&] {
            ViewerCatalogue catalogue = ViewerCatalogue::open(
                files, QStringLiteral("admin"), QStringLiteral("pw-do-not-show"),
                QStringLiteral("catalogue-error-test"));
        });
        ASSERT_TRUE(failure) << "opened";
        EXPECT_FALSE(failure->error().description.contains(QStringLiteral("pw-do-not-show")));
        EXPECT_NE(failure->error().number, 0);
    }
}

}  // namespace
}  // namespace quillbox
