// The structure walk that every DICOM file passes before the toolkit reads it, against files
// a hostile sender can make: nesting that would exhaust the stack, deflated data sets that
// inflate to gigabytes.
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>

#include "core/SessionError.h"
#include "kit/DicomFactory.h"
#include "kit/Failures.h"
#include "kit/HostileDicom.h"
#include "kit/TempHome.h"
#include "platform/DicomFileCheck.h"
#include "platform/DicomFileIo.h"

namespace quillbox {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

TEST(DicomFileCheck, RefusesDeepNestingAndDeflatedBombsWithTheReason) {
    test::TempHome home;
    const QString folder = home.scratch();
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        qint64 maxInflated;
        DicomFileVerdict verdict;
        const char* reason;
    };
    const Case cases[] = {
        {"nesting as deep as a stack can take",
         [](const QString& p) { test::writeNestedSequences(p, 6000); }, kMaxInflatedBytes,
         DicomFileVerdict::TooDeep, "nested deeper than 128 levels"},
        {"deflated, inflating below the bound",
         [](const QString& p) { test::writeDeflatedZeros(p, 3 * kMiB); }, 4 * kMiB,
         DicomFileVerdict::Readable, ""},
        {"deflated, inflating past the bound",
         [](const QString& p) { test::writeDeflatedZeros(p, 5 * kMiB); }, 4 * kMiB,
         DicomFileVerdict::TooLarge, "inflates to more than 4 MB (at element (0009,1000))"},
        // Refused from the value's length, before a byte of it is inflated.
        {"deflated, 3 GiB of zeros against the program's bound",
         [](const QString& p) { test::writeDeflatedZeros(p, 3 * 1024 * kMiB); }, kMaxInflatedBytes,
         DicomFileVerdict::TooLarge, "inflates to more than 256 MB"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + QStringLiteral("/%1.dcm").arg(++n);
        c.make(path);
        const DicomFileCheck check = checkDicomFile(path, kMaxSequenceDepth, c.maxInflated);
        EXPECT_EQ(check.verdict, c.verdict) << check.reason.toStdString();
        EXPECT_TRUE(check.reason.contains(QString::fromLatin1(c.reason)))
            << check.reason.toStdString();
    }
}

// What is not a regular file is said to be so, not a missing file; only a missing file is one.
TEST(DicomFileLoad, WhatIsNoRegularFileIsNamedAsSuch) {
    test::TempHome home;
    const QString fifo = home.scratch() + QStringLiteral("/pipe.dcm");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    struct Case {
        const char* what;
        QString path;
        int number;
        const char* says;
    };
    const Case cases[] = {
        {"a missing file", home.scratch() + QStringLiteral("/none.dcm"), 53, "none.dcm"},
        {"a named pipe", fifo, 75, "not a regular file"},
        {"a device", QStringLiteral("/dev/null"), 75, "not a regular file"},
        {"a folder", home.scratch(), 75, "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DcmFileFormat file;
        const auto failure = test::failureOf([&] { loadDicomFile(file, c.path); });
        ASSERT_TRUE(failure) << "loaded";
        EXPECT_EQ(failure->error().number, c.number);
        EXPECT_TRUE(failure->error().description.contains(QString::fromLatin1(c.says)))
            << failure->error().description.toStdString();
    }
}

}  // namespace
}  // namespace quillbox
