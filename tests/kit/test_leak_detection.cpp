#include <gtest/gtest.h>

#include <QProcess>

namespace quillbox {
namespace {

// The leak suppressions name the toolkits' own functions, never whole libraries: an object
// that our code allocates from a toolkit and forgets is still reported.
TEST(LeakDetection, AnObjectOfOursThatIsNeverFreedIsReportedAndAFreedOneIsNot) {
#ifndef QUILLBOX_SANITIZED
    GTEST_SKIP() << "built without the sanitizers";
#else
    struct Case {
        const char* argument;
        bool reported;
    };
    for (const Case& c : {Case{"leak", true}, Case{"free", false}}) {
        SCOPED_TRACE(c.argument);
        QProcess probe;
        // The probe's own sanitizer defaults must decide, not whatever the caller exported.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ASAN_OPTIONS"));
        environment.remove(QStringLiteral("LSAN_OPTIONS"));
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(QUILLBOX_LEAK_PROBE), {QString::fromLatin1(c.argument)});
        ASSERT_TRUE(probe.waitForFinished(60000));
        const QString report = QString::fromLocal8Bit(probe.readAllStandardError());
        const bool clean = probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
        EXPECT_EQ(clean, !c.reported) << report.toStdString();
        EXPECT_EQ(report.contains(QStringLiteral("detected memory leaks")), c.reported)
            << report.toStdString();
        if (c.reported) {
            EXPECT_TRUE(report.contains(QStringLiteral("leak_probe.cpp"))) << report.toStdString();
        }
    }
#endif
}

}  // namespace
}  // namespace quillbox
