/*
 * Tests how the anonymizer fails and how it behaves under load: truncated, non-DICOM and missing
 * inputs, over-deep sequences, a Temp folder that runs out of space, toolkit diagnostics and
 * parallel work. Each refusal is checked through three outputs: an empty result path, one user
 * message and one new error-log line, with Temp left as before. The last test drives
 * AnonymizeQueue directly. It submits every file before taking any outcome, then takes them in
 * ticket order and reports each through reportAnonymizeOutcome.
 */
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <set>
#include "core/OperationBoundary.h"
#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "kit/StandInViewerFixture.h"
#include "platform/DicomFileCheck.h"
#include "upload/AnonymizeQueue.h"
#include "upload/DicomAnonymizer.h"

#include "AnonymizerTestKit.h"

namespace quillbox {
namespace {

using namespace anonymizer_test;

// Files the anonymizer must refuse: each gets the error-log line, the message and an empty
// result, the source stays as it was and nothing is left in Temp.
TEST_F(Anonymizer, RefusesWhatItCannotReadWithAReasonAndLeavesNothing) {
    // A valid factory image provides bytes to cut at chosen points.
    const QString whole = source(QStringLiteral("whole.dcm"), smallImage());
    const QByteArray bytes = test::readAll(whole);
    // The first occurrence of this four-byte pattern is taken as the end of the meta header, and
    // the last pixel data tag as the start of the pixels. The assertions check both lie past the
    // 128-byte preamble and prefix, in that order.
    const qsizetype metaEnd = bytes.indexOf(QByteArray("\x08\x00\x05\x00", 4));
    const qsizetype pixels = bytes.lastIndexOf(QByteArray("\xe0\x7f\x10\x00", 4));
    ASSERT_GT(metaEnd, 132);
    ASSERT_GT(pixels, metaEnd);

    struct Case {
        const char* name;
        QByteArray content;  // written as the input; none: the input does not exist
        const char* reason;
        bool exists = true;
    };
    // Cuts before the prefix is complete read as "not a DICOM file", and later cuts as "ends
    // inside". A cut within the pixel value names element (7FE0,0010), and a path that does not
    // exist gives "File not found".
    const Case cases[] = {
        {"a text", "These are no images, just a note for the radiologist.\n", "not a DICOM file"},
        {"an empty file", "", "not a DICOM file"},
        {"cut inside the preamble", bytes.left(100), "not a DICOM file"},
        {"cut inside the meta header", bytes.left(metaEnd - 10), "ends inside"},
        {"cut inside an element header", bytes.left(metaEnd + 3), "ends inside"},
        {"cut inside a text value", bytes.left(metaEnd + 9), "ends inside"},
        {"cut in half", bytes.left(bytes.size() / 2), "ends inside"},
        {"cut inside the pixel data", bytes.left(pixels + 40), "ends inside element (7FE0,0010)"},
        {"one byte short", bytes.left(bytes.size() - 1), "ends inside element (7FE0,0010)"},
        {"missing", {}, "File not found", false},
    };
    // Even with SilentOperation set, each refusal is expected to raise exactly one message.
    kit.values.SilentOperation = true;
    for (const Case& c : cases) {
        const QString input = scratch(QStringLiteral("refused.dcm"));
        // Removing the file first stops the previous case's file from standing in for the missing
        // one.
        QFile::remove(input);
        if (c.exists) {
            QFile file(input);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        const qsizetype linesBefore = errorLines().size();
        kit.ui.calls.clear();
        EXPECT_EQ(anonymize(input), QString()) << c.name;
        EXPECT_EQ(test::readAll(input), c.content) << c.name;
        ASSERT_EQ(kit.ui.calls.size(), 1u) << c.name;
        EXPECT_EQ(kit.ui.calls[0].text, QStringLiteral("Problem converting image to anonymous"));
        EXPECT_EQ(kit.ui.calls[0].title, QString());
        EXPECT_EQ(kit.ui.calls[0].buttons, MessageButtons::Ok);
        // Each refusal adds exactly one error-log line. It ends with a tab and AnonymizeImage and
        // contains the case's reason.
        ASSERT_EQ(errorLines().size(), linesBefore + 1) << c.name;
        EXPECT_TRUE(errorLines().last().endsWith(QStringLiteral("\tAnonymizeImage")));
        EXPECT_TRUE(errorLines().last().contains(QString::fromLatin1(c.reason)))
            << c.name << ": " << errorLines().last().toStdString();
        EXPECT_TRUE(tempFiles().isEmpty()) << c.name;
    }
}

TEST_F(Anonymizer, RefusesSequencesNestedTooDeepInsteadOfCrashing) {
    struct Case {
        int depth;
        bool refused;
    };
    // 7,000 levels overflow the toolkit's recursive reader; the limit is far above any real
    // object and far below that.
    for (const Case c :
         {Case{7000, true}, Case{kMaxSequenceDepth + 1, true}, Case{kMaxSequenceDepth, false}}) {
        const QString input = scratch(QStringLiteral("deep%1.dcm").arg(c.depth));
        test::writeNestedSequences(input, c.depth);
        const QString copy = anonymize(input);
        EXPECT_EQ(copy.isEmpty(), c.refused) << c.depth;
        if (c.refused) {
            EXPECT_TRUE(errorLines().last().contains(QStringLiteral("nested deeper than 128")))
                << errorLines().last().toStdString();
        }
    }
}

// A small file system that fills up, mounted over the Temp folder for the test's life.
class FullDisk {
  public:
    // Without root, or when the mount fails, reason_ records why and mounted_ stays false, so the
    // test can skip rather than fail. While mounted, the 64 KiB tmpfs hides the folder's own
    // contents.
    explicit FullDisk(const QString& folder) : folder_(QFile::encodeName(folder)) {
        if (::geteuid() != 0) {
            reason_ = "mounting a small tmpfs needs root";
        } else if (::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=64k") != 0) {
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    // MNT_DETACH unmounts lazily, so the folder comes back even if a file on the small file system
    // is still open.
    ~FullDisk() {
        if (mounted_) {
            ::umount2(folder_.constData(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

  private:
    QByteArray folder_;
    bool mounted_ = false;
    std::string reason_;
};

TEST_F(Anonymizer, AFullDiskFailsTheCopyInsteadOfLeavingItShort) {
    const QString small = source(QStringLiteral("small.dcm"), smallImage());
    test::CtImageOptions large;
    large.rows = large.columns = 256;
    const QString big = source(QStringLiteral("big.dcm"), large);
    // Both sources are written before the mount, so only the anonymizer's output meets the small
    // file system.
    FullDisk disk(kit.paths.temp());
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    // Fill what is left, so that even a copy smaller than the write buffers meets a full disk.
    {
        QFile filler(QDir(kit.paths.temp()).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        // Writes 4096-byte blocks until a write comes up short or a flush fails, which leaves the
        // tmpfs full.
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // After filling, Temp holds just the filler; each failed copy must leave exactly this list.
    const QStringList filled = tempFiles();
    for (const QString& input : {small, big}) {
        EXPECT_EQ(anonymize(input), QString()) << input.toStdString();
        const QString line = errorLines().last();
        // The error line must carry the disk-full text and the system's own message.
        EXPECT_TRUE(line.contains(QStringLiteral("\t61\tDisk full: ")) &&
                    line.contains(QStringLiteral("No space left on device")))
            << line.toStdString();
        EXPECT_EQ(tempFiles(), filled) << "a partial copy was left";
    }
}

TEST_F(Anonymizer, ToolkitMessagesGoToTheDebugLogNotToTheTerminal) {
    // With Debug set to 1, the toolkit's complaint about the meta header is expected in
    // Logs/Debug.log.
    kit.settings.Debug = 1;
    const QString input = scratch(QStringLiteral("meta.dcm"));
    test::writeIdentityInMetaHeader(input);

    // Standard error into a file for the length of the call.
    QTemporaryDir captureDir;
    const QByteArray captureFile = QFile::encodeName(captureDir.filePath(QStringLiteral("err")));
    const int capture = ::open(captureFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    // The original stderr is saved with dup and restored before any assertion, so test output
    // after the call reaches the terminal again.
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(capture, STDERR_FILENO);
    const QString copy = anonymize(input);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(capture);

    EXPECT_FALSE(copy.isEmpty());
    // Nothing may have reached stderr during the call.
    EXPECT_EQ(test::readAll(QString::fromLocal8Bit(captureFile)), QByteArray());
    const QString debugLog =
        QString::fromLatin1(test::readAll(kit.paths.file(QStringLiteral("Logs/Debug.log"))));
    EXPECT_TRUE(debugLog.contains(
        QStringLiteral("DICOM toolkit: DcmMetaInfo: Invalid Element (0010,0010)")))
        << debugLog.toStdString();
    // A library's lines are for the log, not for the person.
    EXPECT_FALSE(kit.traces.join(u'\n').contains(QStringLiteral("DICOM toolkit")));
}

TEST_F(Anonymizer, ManyFilesOnWorkersComeBackInOrderWithFailuresReportedInOrder) {
    QStringList sources;
    std::vector<bool> good;
    for (int i = 0; i < 6; ++i) {
        // Indexes 1 and 4 point at paths that are never written, so those two fail and the other
        // four succeed.
        const bool isImage = i != 1 && i != 4;
        if (isImage) {
            test::CtImageOptions options = smallImage();
            options.pixelSeed = quint32(i + 1);
            sources << source(QStringLiteral("m%1.dcm").arg(i), options);
        } else {
            sources << scratch(QStringLiteral("missing%1.dcm").arg(i));
        }
        good.push_back(isImage);
    }
    SessionContext context = kit.context();
    const AnonymizeOptions options = anonymizeOptions(context);
    AnonymizeQueue queue(3);
    std::vector<size_t> tickets;
    for (const QString& input : sources) {
        // All six are submitted before any is taken, so their work can overlap; each submit
        // returns a ticket.
        tickets.push_back(queue.submit(input, options));
    }
    for (size_t i = 0; i < tickets.size(); ++i) {
        // Outcomes are taken by ticket in submission order and reported at once. This keeps
        // messages and error lines in input order, whatever order the work finishes in.
        const QString copy = reportAnonymizeOutcome(context, queue.take(tickets[i], [] {}));
        if (!good[i]) {
            EXPECT_EQ(copy, QString()) << i;
            continue;
        }
        DicomFile result(copy);
        ASSERT_TRUE(result.loaded()) << i;
        // The copy belongs to its own source.
        EXPECT_EQ(result.text(DCM_InstanceNumber), std::to_string(i + 1)) << i;
    }
    // Two failures give two messages and two error lines, missing1.dcm first and then
    // missing4.dcm.
    ASSERT_EQ(kit.ui.messageTexts().size(), 2u);
    const QStringList lines = errorLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("missing1.dcm")));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("missing4.dcm")));
}

}  // namespace
}  // namespace quillbox
