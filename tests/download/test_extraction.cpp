#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "download/DownloadList.h"
#include "download/Extraction.h"
#include "kit/SessionKit.h"

namespace quillbox {
namespace {

using Kind = test::ScriptedInteraction::Kind;

// Packs `files` (name → bytes) flat into `archive` with Info-ZIP zip, encrypted when a
// password is given.
void makeZip(const QString& archive, const std::vector<std::pair<QString, QByteArray>>& files,
             const QString& password, const QString& workFolder) {
    QDir().mkpath(workFolder);
    QDir().mkpath(QFileInfo(archive).absolutePath());
    QStringList args{QStringLiteral("-q"), QStringLiteral("-j")};
    if (!password.isEmpty()) {
        args << QStringLiteral("-P") << password;
    }
    args << archive;
    for (const auto& [name, bytes] : files) {
        QFile file(workFolder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        args << file.fileName();
    }
    QProcess zip;
    zip.start(QStringLiteral("zip"), args);
    ASSERT_TRUE(zip.waitForFinished(30000));
    ASSERT_EQ(zip.exitCode(), 0) << zip.readAllStandardError().toStdString();
}

// A program folder whose path holds spaces: the arguments are passed one by one.
struct ExtractionKit {
    ExtractionKit() : kit(QStringLiteral("program folder")) {}

    QString downloads(const QString& relative) const {
        return kit.paths.downloads() + u'/' + relative;
    }
    void choose(const QString& filesToGet) {
        assignFilesToGet(kit.context(), state.list, filesToGet);
    }
    qint32 extract() { return Extraction(kit.context(), state).ExtractFiles(); }
    qint32 extractSilent(const QString& folder) {
        return Extraction(kit.context(), state).ExtractFilesSilent(folder);
    }

    test::SessionKit kit;
    DownloadState state;
};

TEST(Extraction, CommonPasswordUnpacksRecordsOfOneFolderIntoOneUnpackFolder) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    makeZip(s.downloads(QStringLiteral("my study/a.zip")), {{QStringLiteral("1.dcm"), "one"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/a"));
    makeZip(s.downloads(QStringLiteral("my study/b.zip")), {{QStringLiteral("2.dcm"), "two"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/b"));
    makeZip(s.downloads(QStringLiteral("other/c.zip")), {{QStringLiteral("3.dcm"), "three"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/c"));
    s.choose(QStringLiteral(
        "my study/a.zip$2026-12-01$1|my study/b.zip$2026-12-01$1|other/c.zip$2026-12-01$1"));

    EXPECT_EQ(s.extract(), 1) << s.kit.errorLog().toStdString();

    const QString first =
        QDir::toNativeSeparators(s.downloads(QStringLiteral("my study/Unpacked")));
    const QString second = QDir::toNativeSeparators(s.downloads(QStringLiteral("other/Unpacked")));
    EXPECT_EQ(s.state.unpackedFolders, (QStringList{first, second}));
    EXPECT_EQ(test::readAll(first + QStringLiteral("/1.dcm")), "one");
    EXPECT_EQ(test::readAll(first + QStringLiteral("/2.dcm")), "two");
    EXPECT_EQ(test::readAll(second + QStringLiteral("/3.dcm")), "three");
    EXPECT_EQ(s.kit.zipProgress, (std::vector<std::pair<qint32, QString>>{
                                     {1, QStringLiteral("Unzipping file 1 of 3")},
                                     {2, QStringLiteral("Unzipping file 2 of 3")},
                                     {3, QStringLiteral("Unzipping file 3 of 3")}}));
    EXPECT_EQ(s.kit.traces, (QStringList{QStringLiteral("Exctracted file my study/a.zip"),
                                         QStringLiteral("Exctracted file my study/b.zip"),
                                         QStringLiteral("Exctracted file other/c.zip")}));
    EXPECT_TRUE(s.kit.ui.callsOf(Kind::Input).empty());
    EXPECT_EQ(s.kit.values.ReceivePassword, QStringLiteral("mervoxal"));
}

TEST(Extraction, WithoutCommonPasswordTheReceivePasswordIsAskedOncePerRun) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 0;
    makeZip(s.downloads(QStringLiteral("s/a.zip")), {{QStringLiteral("1.dcm"), "one"}},
            QStringLiteral("Xy7pQ2"), s.kit.home.scratch() + QStringLiteral("/a"));
    makeZip(s.downloads(QStringLiteral("s/b.zip")), {{QStringLiteral("2.dcm"), "two"}},
            QStringLiteral("Xy7pQ2"), s.kit.home.scratch() + QStringLiteral("/b"));
    s.choose(QStringLiteral("s/a.zip$2026-12-01$1|s/b.zip$2026-12-01$1"));
    s.kit.ui.inputAnswers.push_back(QStringLiteral("Xy7pQ2"));
    EXPECT_EQ(s.extract(), 1);
    const auto asked = s.kit.ui.callsOf(Kind::Input);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, QStringLiteral("Enter password for zipped file(s)"));
    EXPECT_EQ(test::readAll(s.downloads(QStringLiteral("s/Unpacked/2.dcm"))), "two");

    // Cancelled: the empty password opens nothing, and the run says so.
    QFile::remove(s.downloads(QStringLiteral("s/Unpacked/1.dcm")));
    QFile::remove(s.downloads(QStringLiteral("s/Unpacked/2.dcm")));
    s.kit.ui.inputAnswers.push_back(std::nullopt);
    EXPECT_EQ(s.extract(), 0);
    EXPECT_FALSE(QFile::exists(s.downloads(QStringLiteral("s/Unpacked/1.dcm"))));
}

TEST(Extraction, WrongPasswordAndDamagedArchiveGiveZeroAndAnErrorLine) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    makeZip(s.downloads(QStringLiteral("s/locked.zip")), {{QStringLiteral("1.dcm"), "one"}},
            QStringLiteral("another-password"), s.kit.home.scratch() + QStringLiteral("/a"));
    QFile damaged(s.downloads(QStringLiteral("s/damaged.zip")));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("PK\x03\x04 this is not really a zip archive");
    damaged.close();
    for (const char* name : {"locked.zip", "damaged.zip"}) {
        SCOPED_TRACE(name);
        s.choose(QStringLiteral("s/") + QString::fromLatin1(name) +
                 QStringLiteral("$2026-12-01$1"));
        EXPECT_EQ(s.extract(), 0);
        EXPECT_TRUE(s.kit.errorLog().contains(QString::fromLatin1(name)))
            << s.kit.errorLog().toStdString();
    }
    EXPECT_TRUE(s.kit.errorLog().contains(QStringLiteral("status 82")));
    EXPECT_TRUE(s.kit.errorLog().contains(QStringLiteral("\tExtractFiles")));
    EXPECT_FALSE(s.kit.errorLog().contains(QStringLiteral("mervoxal")));
    EXPECT_FALSE(QFile::exists(s.downloads(QStringLiteral("s/Unpacked/1.dcm"))));
}

TEST(Extraction, EntriesThatClimbOutStayInsideAndTopLevelFilesUnpackIntoDownloadsUnpacked) {
    ExtractionKit s;
    s.kit.settings.AutoGeneratePass = 1;
    // Info-ZIP zip will not store "../" names; Python's zipfile will.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import zipfile,sys\n"
                                 "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                 "    z.writestr('../../escaped.txt', 'x')\n"
                                 "    z.writestr('inside.txt', 'y')\n"),
                  s.downloads(QStringLiteral("top.zip"))});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    s.choose(QStringLiteral("top.zip$2026-12-01$1"));
    EXPECT_EQ(s.extract(), 1) << s.kit.errorLog().toStdString();
    const QString unpacked = s.downloads(QStringLiteral("Unpacked"));
    EXPECT_EQ(s.state.unpackedFolders, QStringList{QDir::toNativeSeparators(unpacked)});
    EXPECT_EQ(test::readAll(unpacked + QStringLiteral("/inside.txt")), "y");
    EXPECT_FALSE(QFile::exists(s.downloads(QStringLiteral("escaped.txt"))));
    EXPECT_FALSE(QFile::exists(s.kit.home.home() + QStringLiteral("/program folder/escaped.txt")));
}

TEST(Extraction, EmptyOrUnfilledListStartsNothingAndSilentRunUnpacksIntoOneFolder) {
    ExtractionKit s;
    EXPECT_EQ(s.extract(), 0);
    EXPECT_TRUE(s.kit.zipProgress.empty());

    s.kit.settings.AutoGeneratePass = 0;  // the silent run then uses the common one
    makeZip(s.downloads(QStringLiteral("s/a.zip")), {{QStringLiteral("1.dcm"), "one"}},
            QStringLiteral("mervoxal"), s.kit.home.scratch() + QStringLiteral("/a"));
    s.choose(QStringLiteral("s/a.zip$2026-12-01$1"));
    const QString target = s.kit.home.scratch() + QStringLiteral("/silent target");
    EXPECT_EQ(s.extractSilent(target), 1) << s.kit.errorLog().toStdString();
    EXPECT_EQ(test::readAll(target + QStringLiteral("/1.dcm")), "one");
    EXPECT_TRUE(s.kit.zipProgress.empty());
    EXPECT_TRUE(s.kit.traces.isEmpty());
    EXPECT_TRUE(s.state.unpackedFolders.isEmpty());
}

}  // namespace
}  // namespace quillbox
