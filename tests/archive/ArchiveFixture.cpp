/*
 * Test helpers for the archive tests: they run the Info-ZIP, 7-Zip and Python programs as child
 * processes, build sample data, and record the events of clsZip and clsUnzip. runTool underlies
 * listNames and extractOne. refusedPassword opens an archive through libzip to probe passwords.
 * The recorders and specifySamples must be set up on a clsZip or clsUnzip before it runs. Each
 * recorder installs lambdas that capture `this`, so it must outlive the run. Each recorder answers
 * requests from its queues in the order they were filled.
 */
#include "ArchiveFixture.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>

#include "archive/LibzipSupport.h"

namespace quillbox::test {

ToolResult runTool(const QString& program, const QStringList& arguments, const QString& workDir) {
    QProcess process;
    // Merging stdout and stderr gives one output buffer, so a tool's error text shows in the
    // failure messages tests print.
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty()) {
        process.setWorkingDirectory(workDir);
    }
    process.start(program, arguments);
    ToolResult result;
    // When the tool does not start within 10 s, or does not finish within 60 s, the test is marked
    // failed. The default result is returned: exit code -1 and no output.
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << "could not start " << program.toStdString();
        return result;
    }
    // Closing stdin means a tool that would read a prompt answer gets end of input rather than
    // waiting until the 60 s limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits again after kill() so the process is reaped before QProcess is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return result;
    }
    result.output = process.readAll();
    // A crash counts as -1, so `exitCode == 0` holds only for a normal exit with status zero.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

QStringList listNames(const QString& archive) {
    const ToolResult listing =
        runTool(QStringLiteral("/usr/bin/unzip"), {QStringLiteral("-Z1"), archive});
    if (listing.exitCode != 0) {
        // A single line naming the exit code makes a list comparison fail with a readable reason
        // instead of an empty list.
        return {QStringLiteral("<unzip -Z1 failed: %1>").arg(listing.exitCode)};
    }
    QStringList names = QString::fromUtf8(listing.output).split(u'\n', Qt::SkipEmptyParts);
    names.sort();
    return names;
}

QByteArray extractOne(const QString& archive, const QString& name, const QString& password) {
    // `-p` writes the entry's bytes to stdout, which runTool captures.
    QStringList arguments = {QStringLiteral("-p")};
    if (!password.isEmpty()) {
        arguments << QStringLiteral("-P") << password;
    }
    arguments << archive << name;
    return runTool(QStringLiteral("/usr/bin/unzip"), arguments).output;
}

void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    // The file is opened read-write because setFileTime needs an open handle. Either ASSERT ends
    // the calling test's helper at the first failure.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Worked example: at i = 1030 the pixel is 515, giving (3·4 + 1·3) % 4096 = 15, plus noise 0..7,
// so 15..22. It is written little-endian, low byte first. With an odd size the last byte stays
// zero. A fixed seed makes equal arguments give equal bytes.
QByteArray imageLikeBytes(int size, int seed) {
    QRandomGenerator random(static_cast<quint32>(seed));
    QByteArray bytes(size, '\0');
    for (int i = 0; i + 1 < size; i += 2) {
        const int pixel = i / 2;
        const quint16 value = static_cast<quint16>(((pixel % 512) * 4 + (pixel / 512) * 3) % 4096 +
                                                   random.bounded(8));
        bytes[i] = static_cast<char>(value & 0xff);
        bytes[i + 1] = static_cast<char>(value >> 8);
    }
    return bytes;
}

QString refusedPassword(const QString& archive, const QString& stem) {
    int error = 0;
    const archive_detail::ZipHandle probe = archive_detail::openArchive(archive, ZIP_RDONLY, error);
    if (!probe) {
        ADD_FAILURE() << "cannot open " << archive.toStdString();
        return stem;
    }
    const zip_int64_t count = zip_get_num_entries(probe.get(), 0);
    // Candidates are stem + "0" up to stem + "999". The first one that no entry accepts is
    // returned. With zero entries the inner loop never runs, so stem + "0" is returned at once.
    for (int n = 0; n < 1000; ++n) {
        const QByteArray candidate = stem.toLatin1() + QByteArray::number(n);
        bool refusedEverywhere = true;
        for (zip_int64_t i = 0; i < count && refusedEverywhere; ++i) {
            const archive_detail::ZipFileHandle file(zip_fopen_index_encrypted(
                probe.get(), static_cast<zip_uint64_t>(i), 0, candidate.constData()));
            // An open that fails means this entry refused the candidate. Any entry that opens
            // rejects the candidate and stops its inner loop.
            refusedEverywhere = !file;
        }
        if (refusedEverywhere) {
            return QString::fromLatin1(candidate);
        }
    }
    ADD_FAILURE() << "no refused password found";
    return stem;
}

ArchiveFolder::ArchiveFolder() {
    EXPECT_TRUE(dir_.isValid());
}

QString ArchiveFolder::path(const QString& relative) const {
    return dir_.filePath(relative);
}

QString ArchiveFolder::write(const QString& relative, const QByteArray& bytes) const {
    return test::writeFile(path(relative), bytes);
}

QByteArray ArchiveFolder::read(const QString& relative) const {
    QFile file(path(relative));
    // A placeholder instead of empty bytes lets a missing file be told apart from an empty one in
    // assertion output.
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray("<missing>");
    }
    return file.readAll();
}

ZipRecorder::ZipRecorder(clsZip& zip) {
    // Each answer is taken from the front of the queue. With an empty queue sPassword is left as
    // the caller passed it. bConfirm appears in the trace as 1 or 0, so a confirming request is
    // told from a first one.
    zip.events.PasswordRequest = [this](QString& sPassword, qint32 lMax, bool bConfirm,
                                        bool& bCancel) {
        Q_UNUSED(bCancel);
        trace << QStringLiteral("password:%1").arg(bConfirm ? 1 : 0);
        maxLengths.push_back(lMax);
        if (!passwords.isEmpty()) {
            sPassword = passwords.takeFirst();
        }
    };
    zip.events.CommentRequest = [this](QString& sComment, bool& bCancel) {
        Q_UNUSED(bCancel);
        trace << QStringLiteral("comment");
        if (!comments.isEmpty()) {
            sComment = comments.takeFirst();
        }
    };
    zip.events.Cancel = [this](const QString& sMsg, bool& bCancel) {
        trace << QStringLiteral("cancel:") + sMsg;
        // bCancel is set on every Cancel event while cancelAt is true, not only on the first.
        if (cancelAt) {
            bCancel = true;
        }
    };
    zip.events.Progress = [this](qint32 lCount, const QString& sMsg) {
        // Every Progress event is expected to report a count of one. The untrimmed text is kept in
        // `progress` for exact comparisons; the trimmed text goes into `trace`.
        EXPECT_EQ(lCount, 1);
        progress << sMsg;
        trace << QStringLiteral("progress:") + sMsg.trimmed();
    };
}

UnzipRecorder::UnzipRecorder(clsUnzip& unzip) {
    unzip.events.PasswordRequest = [this](QString& sPassword, bool& bCancel) {
        Q_UNUSED(bCancel);
        trace << QStringLiteral("password");
        if (!passwords.isEmpty()) {
            sPassword = passwords.takeFirst();
        }
    };
    unzip.events.OverwritePrompt = [this](const QString& sFile, qint32& eResponse) {
        trace << QStringLiteral("overwrite:") + QFileInfo(sFile).fileName();
        // The prompt is expected to arrive with kNo preset. When the answer queue is empty that
        // value stays, so an unanswered prompt keeps the existing file.
        EXPECT_EQ(eResponse, overwrite::kNo);
        if (!overwriteAnswers.empty()) {
            eResponse = overwriteAnswers.front();
            overwriteAnswers.erase(overwriteAnswers.begin());
        }
    };
    unzip.events.Cancel = [this](const QString& sMsg, bool& bCancel) {
        trace << QStringLiteral("cancel:") + sMsg;
        // An empty cancelAtEntry never cancels, whatever entry the event names.
        if (!cancelAtEntry.isEmpty() && sMsg == cancelAtEntry) {
            bCancel = true;
        }
    };
    unzip.events.Progress = [this](qint32 lCount, const QString& sMsg) {
        EXPECT_EQ(lCount, 1);
        progress << sMsg;
    };
}

std::map<QString, QByteArray> specifySamples(const ArchiveFolder& folder, clsZip& zip,
                                             const std::vector<SampleFile>& files, bool folders) {
    std::map<QString, QByteArray> expected;
    for (const SampleFile& file : files) {
        const QString written = folder.write(QStringLiteral("in/") + file.path, file.bytes);
        // With folders the key is the path below "in", e.g. "study/series/IM0002.dcm". Without
        // them it is the bare file name, because each file is then added by its own path and
        // stored flat.
        expected[folders ? file.path : QFileInfo(file.path).fileName()] = file.bytes;
        if (!folders) {
            zip.AddFileSpec(written);
        }
    }
    if (folders) {
        // Only "study" is named. Every SampleFile must therefore lie below "study/", or it is
        // written to disk but never packed.
        zip.AddFileSpec(QStringLiteral("study"));
        zip.setBasePath(folder.path(QStringLiteral("in")));
        zip.setRecurseSubDirs(true);
        zip.setStoreFolderNames(true);
        zip.setStoreDirectories(true);
    }
    return expected;
}

}  // namespace quillbox::test
