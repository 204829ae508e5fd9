#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>
#include <new>
#include <stdexcept>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "kit/SessionKit.h"

namespace quillbox {
namespace {

// Every kind of failure that can leave an operation becomes one error of the table, and
// leaves its line in the error log whatever box the operation shows.
TEST(OperationBoundary, EveryFailureBecomesOneErrorOfTheTableAndIsLogged) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        int number;
        const char* description;
    };
    const Case cases[] = {
        {"ours", [] { throw SessionFailure(makeError(53, QStringLiteral("/x.dcm"))); }, 53,
         "File not found: /x.dcm"},
        {"memory", [] { throw std::bad_alloc(); }, 7, "Out of memory"},
        {"library", [] { throw std::runtime_error("toolkit said no"); }, 51,
         "Internal error: toolkit said no"},
        {"anything", [] { throw 42; }, 51, "Internal error"},
        {"libcurl's code",
         [] {
             throw SessionFailure(
                 libraryError(ErrorOrigin::Curl, 7, QStringLiteral("Couldn't connect")));
         },
         7, "Couldn't connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionKit kit;
        const bool result = runOperation(kit.context(), QStringLiteral("GetFiles"),
                                         FailureReport::errorLogOnly(), false, [&] {
                                             c.fail();
                                             return true;
                                         });
        EXPECT_FALSE(result);
        EXPECT_TRUE(kit.ui.calls.empty());
        EXPECT_TRUE(kit.errorLog().endsWith(u'\t' + QString::number(c.number) + u'\t' +
                                            QString::fromLatin1(c.description) +
                                            QStringLiteral("\tGetFiles\r\n")))
            << kit.errorLog().toStdString();
    }
}

// Each report kind shows its own box (or none), and the log line is written with every one.
TEST(OperationBoundary, EachReportKindShowsItsBoxBesidesTheLogLine) {
    struct Case {
        const char* name;
        FailureReport report;
        int number;        // the failure thrown
        const char* text;  // the box shown, nullptr for none
        const char* title;
    };
    const Case cases[] = {
        {"log only", FailureReport::errorLogOnly(), 53, nullptr, nullptr},
        {"general box", FailureReport::generalBoxOnly(), 53,
         "Error 53 (File not found: /x.dcm) in procedure SendFile of Class Module clsMain",
         "Quillbox"},
        {"fixed message", FailureReport::errorLogAndMessage(QStringLiteral("Problem")), 53,
         "Problem", ""},
        {"description box", FailureReport::descriptionBoxOnly(), 53, "File not found: /x.dcm", ""},
        {"FTP box", FailureReport::ftpBox(QStringLiteral("FtpOpenFile")), 53,
         "FtpOpenFile error code: 53 Message: File not found: /x.dcm", "VuzuvoRed"},
        {"full disk where a box was named for it",
         FailureReport::errorLogOnly().orOnFullDisk(ReportKind::DescriptionBox), 61,
         "Disk full: /x.dcm", ""},
        {"any other failure where a box was named for a full disk",
         FailureReport::errorLogOnly().orOnFullDisk(ReportKind::DescriptionBox), 53, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionKit kit;
        const std::optional<SessionError> error = runReportedOperation(
            kit.context(), QStringLiteral("SendFile"), c.report,
            [&] { throw SessionFailure(makeError(c.number, QStringLiteral("/x.dcm"))); });
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->number, c.number);
        EXPECT_TRUE(kit.errorLog().endsWith(QStringLiteral("\tSendFile\r\n")))
            << kit.errorLog().toStdString();
        if (c.text == nullptr) {
            EXPECT_TRUE(kit.ui.calls.empty());
            continue;
        }
        ASSERT_EQ(kit.ui.calls.size(), 1u);
        EXPECT_EQ(kit.ui.calls[0].text, QString::fromLatin1(c.text));
        EXPECT_EQ(kit.ui.calls[0].title, QString::fromLatin1(c.title));
    }
}

// Under German, the box speaks German and the log line stays as it was in English: the
// table's words, our details (with their arguments as given, a "%2" in a file name too) and
// a library's own text, which stays as the library wrote it.
TEST(OperationBoundary, TheBoxIsTranslatedTheLogLineIsNot) {
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/i18n/quillbox_de.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    struct Case {
        const char* name;
        SessionError error;
        const char* logged;
        const char* shown;
    };
    const Case cases[] = {
        {"table and plain detail", makeError(errors::kFileNotFound, QStringLiteral("/x.dcm")),
         "File not found: /x.dcm", "Datei nicht gefunden: /x.dcm"},
        {"translated detail",
         makeError(
             errors::kDeviceIoError,
             errorDetail(QT_TRANSLATE_NOOP("SessionError", "%1 could not be read for its digest"),
                         {QStringLiteral("/tmp/100%2.zip")})),
         "Device I/O error: /tmp/100%2.zip could not be read for its digest",
         "Fehler bei der Ein-/Ausgabe: /tmp/100%2.zip konnte zur Prüfsummenbildung nicht gelesen "
         "werden"},
        {"detail added on the way out",
         withDetail(makeError(errors::kFileNotFound,
                              errorDetail(QT_TRANSLATE_NOOP("SessionError", "the image"))),
                    errorDetail(QT_TRANSLATE_NOOP("SessionError",
                                                  "a chosen image could not be anonymized"))),
         "File not found: the image (a chosen image could not be anonymized)",
         "Datei nicht gefunden: das Bild (ein gewähltes Bild konnte nicht anonymisiert werden)"},
        {"library text",
         libraryError(ErrorOrigin::Curl, 7, QStringLiteral("Couldn't connect to server")),
         "Couldn't connect to server", "Couldn't connect to server"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionKit kit;
        runReportedOperation(kit.context(), QStringLiteral("SendFile"),
                             FailureReport::descriptionBoxOnly(),
                             [&] { throw SessionFailure(c.error); });
        EXPECT_TRUE(kit.errorLog().endsWith(u'\t' + QString::fromUtf8(c.logged) +
                                            QStringLiteral("\tSendFile\r\n")))
            << kit.errorLog().toStdString();
        ASSERT_EQ(kit.ui.calls.size(), 1u);
        EXPECT_EQ(kit.ui.calls[0].text, QString::fromUtf8(c.shown));
    }
    QCoreApplication::removeTranslator(&german);
}

TEST(OperationBoundary, ANormalEndPassesTheResultAndReportsNothing) {
    test::SessionKit kit;
    EXPECT_EQ(runOperation(kit.context(), QStringLiteral("SendFile"),
                           FailureReport::generalBoxOnly(), -1, [] { return 0; }),
              0);
    EXPECT_TRUE(kit.ui.calls.empty());
    EXPECT_EQ(kit.errorLog(), QString());
}

// A Cancel pressed while an operation lets the window in stops it at that pump; the
// boundary tells the trace "Cancelled" and shows no error.
TEST(OperationBoundary, CancelStopsAtTheNextPumpAndIsNoError) {
    test::SessionKit kit;
    kit.ui.cancelAtPump = 3;
    EventPump pump(kit.ui, 0);
    int steps = 0;
    const int result = runOperation(kit.context(), QStringLiteral("SendFile"),
                                    FailureReport::generalBoxOnly(), -1, [&] {
                                        for (; steps < 10; ++steps) {
                                            pump.pumpNow();
                                        }
                                        return 0;
                                    });
    EXPECT_EQ(result, -1);
    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(kit.ui.calls.empty());
    EXPECT_EQ(kit.errorLog(), QString());
    EXPECT_EQ(kit.traces, QStringList{QStringLiteral("Cancelled")});
}

// A library code that happens to carry the cancel's number (libcurl's "partial file" is 18)
// is a failure like any other, even when the person pressed Cancel while it happened: the
// log shows the library's code, and our own number stays apart from it.
TEST(OperationBoundary, ALibraryFailureNumberedLikeACancelIsStillAFailure) {
    test::SessionKit kit;
    kit.ui.cancelAtPump = 0;  // Cancel stands from the start
    ASSERT_TRUE(kit.ui.cancelRequested());
    const std::optional<SessionError> error = runReportedOperation(
        kit.context(), QStringLiteral("NW"), FailureReport::errorLogOnly(), [] {
            throw SessionFailure(
                libraryError(ErrorOrigin::Curl, 18, QStringLiteral("Partial file")));
        });
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->cancelled);
    EXPECT_FALSE(isCancel(*error, kit.ui));
    EXPECT_EQ(error->number, errors::kDeviceIoError);
    EXPECT_EQ(error->libraryCode, 18);
    EXPECT_TRUE(kit.errorLog().endsWith(QStringLiteral("\t18\tPartial file\tNW\r\n")))
        << kit.errorLog().toStdString();
    EXPECT_TRUE(kit.traces.isEmpty());
}

// One file of a batch: its failure is reported and handed back, the batch goes on; a cancel
// inside it ends the whole batch at the batch's own boundary.
TEST(OperationBoundary, AStepReportsItsFailureButLetsACancelThrough) {
    test::SessionKit kit;
    EventPump pump(kit.ui, 0);
    std::vector<std::optional<SessionError>> steps;
    const int result = runOperation(
        kit.context(), QStringLiteral("GetFiles"), FailureReport::errorLogOnly(), -1, [&] {
            for (int i = 0; i < 3; ++i) {
                steps.push_back(runOperationStep(kit.context(), QStringLiteral("NW"),
                                                 FailureReport::errorLogOnly(), [&] {
                                                     pump.pumpNow();
                                                     if (i == 0) {
                                                         throw SessionFailure(makeError(53));
                                                     }
                                                 }));
                kit.ui.cancelAtPump = 2;
            }
            return 0;
        });
    EXPECT_EQ(result, -1);
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_TRUE(steps[0].has_value());
    EXPECT_EQ(steps[0]->number, 53);
    EXPECT_EQ(kit.errorLog().count(QStringLiteral("\tNW\r\n")), 1);
    EXPECT_FALSE(kit.errorLog().contains(QStringLiteral("GetFiles")));
    EXPECT_EQ(kit.traces, QStringList{QStringLiteral("Cancelled")});
}

}  // namespace
}  // namespace quillbox
