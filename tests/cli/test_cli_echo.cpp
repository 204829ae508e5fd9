/*
 * Runs the command line's `echo` against a set of destinations, each written as the `[DICOM]`
 * section of a fresh settings file, and checks the exit status, the wording, and that no run takes
 * 20 seconds or more. The destinations are a real Orthanc fixture, a silent port, and a receiver
 * that answers with a failure status.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "kit/CliRunner.h"
#include "kit/DicomReceivers.h"
#include "kit/EchoStatusScp.h"
#include "kit/TempHome.h"

namespace quillbox {
namespace {

// Each line ends in CRLF, so further keys such as `OwnAETitle` can be appended. `Timeout=2` is the
// value the silent-port case expects to read back as "within 2 seconds".
QByteArray dicomSection(quint16 port, const char* aeTitle) {
    return "[DICOM]\r\nDestinationHost=127.0.0.1\r\nDestinationPort=" + QByteArray::number(port) +
           "\r\nDestinationAETitle=" + aeTitle + "\r\nTimeout=2\r\n";
}

// `echo` says in words whether the destination answers, and why not; each ends soon.
TEST(CliEcho, TellsWhetherTheDestinationAnswersAndWhyNot) {
    test::TempHome peers;
    test::OrthancFixture orthanc(peers.scratch() + QStringLiteral("/orthanc"),
                                 QStringLiteral("ORTHANC"));
    ASSERT_TRUE(orthanc.isReady());
    test::SilentPort silent;
    // The failure status chosen here is the one the matching case expects to see quoted back in
    // hex.
    test::EchoStatusScp refusing(0x0110);  // a processing failure
    ASSERT_TRUE(refusing.isReady());
    struct Case {
        const char* what;
        QByteArray settings;
        int status;
        const char* said;  // on standard output when it worked, else on standard error
    };
    const Case cases[] = {
        {"Orthanc answers", dicomSection(orthanc.dicomPort(), "ORTHANC"), 0,
         "succeeded: the receiver answers"},
        {"Orthanc is not called so", dicomSection(orthanc.dicomPort(), "SOMEONE"), 1,
         "called AE title SOMEONE not recognised"},
        {"Orthanc does not know the caller",
         dicomSection(orthanc.dicomPort(), "ORTHANC") + "OwnAETitle=STRANGER\r\n", 1,
         "rejected the association"},
        {"the receiver answers the echo with a failure status",
         dicomSection(refusing.port(), "ANY"), 1, "answered with status 0x0110"},
        {"nobody answers", dicomSection(silent.port(), "ANY"), 1, "no answer within 2 seconds"},
        {"no destination at all", QByteArray(), 1, "no destination"},
        {"a host with a blank",
         "[DICOM]\r\nDestinationHost=pacs example\r\nDestinationAETitle=A\r\n", 1, "holds blanks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own home, so one case's settings never reach the next; the
        // no-destination case writes an empty file.
        test::TempHome home;
        home.writeFile(QStringLiteral("Quillbox.ini"), c.settings);
        QElapsedTimer clock;
        clock.start();

        const test::CliRun run = test::runCliAt(home.home(), {QStringLiteral("echo")});

        EXPECT_LT(clock.elapsed(), 20000);  // against a hang, not a speed goal
        EXPECT_EQ(run.status, c.status) << run.err.toStdString();
        // A success speaks on standard output and a failure on standard error, so the expected
        // status picks the stream to search.
        const QString& said = c.status == 0 ? run.out : run.err;
        EXPECT_TRUE(said.contains(QString::fromLatin1(c.said))) << said.toStdString();
    }
}

}  // namespace
}  // namespace quillbox
