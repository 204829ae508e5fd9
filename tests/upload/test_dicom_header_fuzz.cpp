// Ten thousand damaged variants of a few images, made from a fixed seed: wherever the quick
// header walk answers, the toolkit must read the file and give the same summary. A file the
// walk is unsure of costs only time; a wrong answer names the wrong patient in the tree.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>
#include <random>
#include <vector>

#include "kit/DicomFactory.h"
#include "kit/TempHome.h"
#include "upload/DicomHeaders.h"

namespace quillbox {
namespace {

std::string described(const DicomHeaderSummary& s) {
    return QStringList{s.patientName,  s.patientId,         s.studyUid,
                       s.studyDate,    s.studyDescription,  s.seriesUid,
                       s.seriesNumber, s.seriesDescription, s.modality}
        .join(QStringLiteral(" | "))
        .toStdString();
}

QByteArray bytesOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The seeds: the kit's image in the encodings and character sets the walk reads itself.
std::vector<QByteArray> seeds(const QString& folder) {
    std::vector<QByteArray> files;
    for (int variant = 0; variant < 4; ++variant) {
        test::CtImageOptions options;
        options.rows = options.columns = 4;
        options.implicitVr = variant == 1;
        options.utf8 = variant == 2;
        options.otherPatientIdsNested = variant == 3;
        const QString path = folder + QStringLiteral("/seed%1.dcm").arg(variant);
        test::writeCtImage(path, options);
        if (variant == 3) {
            DcmFileFormat file;
            file.loadFile(QFile::encodeName(path).constData());
            file.saveFile(QFile::encodeName(path).constData(), EXS_LittleEndianExplicit,
                          EET_UndefinedLength);
        }
        files.push_back(bytesOf(path));
    }
    return files;
}

// One to three changes of the kinds that break readers: a byte, a type's two letters, a
// length, a cut, a slice moved (tags out of order), a NUL or a blank put in.
QByteArray mutate(QByteArray bytes, std::mt19937& random) {
    const auto below = [&](qsizetype n) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };
    const int changes = 1 + int(below(3));
    for (int i = 0; i < changes && bytes.size() > 140; ++i) {
        const qsizetype at = 132 + below(bytes.size() - 140);
        switch (below(7)) {
            case 0:
                bytes[at] = char(below(256));
                break;
            case 1:
                bytes[at] = char('A' + below(26));
                bytes[at + 1] = char('A' + below(26));
                break;
            case 2:
                bytes[at] = char(below(64));
                bytes[at + 1] = char(below(3) == 0 ? 0xff : 0);
                break;
            case 3:
                bytes.truncate(at);
                break;
            case 4: {
                const qsizetype length = 2 + below(40);
                const QByteArray slice = bytes.mid(at, length);
                bytes.remove(at, slice.size());
                bytes.insert(132 + below(bytes.size() - 132), slice);
                break;
            }
            case 5:
                bytes.insert(at, below(2) == 0 ? QByteArray(2, '\0') : QByteArray("  "));
                break;
            default:
                bytes[at] = bytes[at] == 0 ? char(0x1b) : char(0);
                break;
        }
    }
    return bytes;
}

TEST(DicomHeaderFuzz, TheWalkNeverAnswersOtherwiseThanTheToolkit) {
    test::TempHome home;
    const std::vector<QByteArray> originals = seeds(home.scratch());
    std::mt19937 random(39);
    constexpr int kFiles = 10000;
    int answered = 0;
    int different = 0;
    int readableOnlyToTheWalk = 0;
    for (int n = 0; n < kFiles; ++n) {
        const QByteArray bytes = mutate(originals[size_t(n) % originals.size()], random);
        // A new file each time: rewriting one in place makes the file system write it out at
        // every close, which takes longer than all the reading.
        const QString path = home.scratch() + QStringLiteral("/mutant%1.dcm").arg(n);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.close();
        const auto removeAfter = qScopeGuard([&] { QFile::remove(path); });

        // Where the walk stands aside, what the window shows is the toolkit's own reading.
        if (!readDicomHeaderQuickly(path)) {
            continue;
        }
        // What the window shows (the structure check, then the walk) against what the toolkit
        // reads after the same check.
        const DicomHeaderSummary shown = readDicomHeader(path);
        const DicomHeaderSummary toolkit = readDicomHeaderWithToolkit(path);
        answered += shown.readable ? 1 : 0;
        if (shown.readable && !toolkit.readable) {
            ++readableOnlyToTheWalk;
            ADD_FAILURE() << "file " << n << ": the toolkit refuses it ("
                          << toolkit.refusal.toStdString() << ") but the walk read it; bytes "
                          << bytes.toHex().toStdString();
        } else if (shown != toolkit) {
            ++different;
            ADD_FAILURE() << "file " << n << ": the walk read " << described(shown)
                          << "; the toolkit " << described(toolkit) << "; bytes "
                          << bytes.toHex().toStdString();
        }
        if (different + readableOnlyToTheWalk >= 5) {
            break;  // enough to go on; the rest would only repeat it
        }
    }
    RecordProperty("walk_answered", answered);
    EXPECT_EQ(different, 0);
    EXPECT_EQ(readableOnlyToTheWalk, 0);
    // Standing aside for everything would pass the above: the walk must still do its work.
    EXPECT_GT(answered, kFiles / 10);
}

}  // namespace
}  // namespace quillbox
