#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "kit/SessionKit.h"

namespace quillbox {
namespace {

// Every kind of failure that can leave an operation, and how each report shows it.
TEST(OperationBoundary, EveryFailureBecomesOneErrorOfTheTableReportedAsAsked) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString expected = QString::fromLatin1(c.description);
        {
            test::SessionKit kit;
            const int result = runOperation(kit.context(), QStringLiteral("SendFile"),
                                            FailureReport::generalBoxOnly(), -1, [&] {
                                                c.fail();
                                                return 0;
                                            });
            EXPECT_EQ(result, -1);
            ASSERT_EQ(kit.ui.calls.size(), 1u);
            EXPECT_EQ(kit.ui.calls[0].text,
                      generalErrorText(c.number, expected, QStringLiteral("SendFile")));
            EXPECT_EQ(errorDescription(c.number).isEmpty(), false);
            EXPECT_EQ(kit.errorLog(), QString());
        }
        {
            test::SessionKit kit;
            const bool result = runOperation(kit.context(), QStringLiteral("GetFiles"),
                                             FailureReport::errorLogOnly(), false, [&] {
                                                 c.fail();
                                                 return true;
                                             });
            EXPECT_FALSE(result);
            EXPECT_TRUE(kit.ui.calls.empty());
            EXPECT_TRUE(kit.errorLog().endsWith(QStringLiteral("\t") + QString::number(c.number) +
                                                u'\t' + expected +
                                                QStringLiteral("\tGetFiles\r\n")))
                << kit.errorLog().toStdString();
        }
        {
            test::SessionKit kit;
            runOperation(kit.context(), QStringLiteral("AnonymizeImage"),
                         FailureReport::errorLogAndMessage(QStringLiteral("Problem")), QString(),
                         [&] {
                             c.fail();
                             return QStringLiteral("copy");
                         });
            ASSERT_EQ(kit.ui.calls.size(), 1u);
            EXPECT_EQ(kit.ui.calls[0].text, QStringLiteral("Problem"));
            EXPECT_FALSE(kit.errorLog().isEmpty());
        }
    }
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
// is a failure like any other when nobody asked to stop.
TEST(OperationBoundary, ALibraryFailureNumberedLikeACancelIsStillAFailure) {
    test::SessionKit kit;
    const std::optional<SessionError> error = runReportedOperation(
        kit.context(), QStringLiteral("NW"), FailureReport::errorLogOnly(), [] {
            throw SessionFailure({18, QStringLiteral("Partial file")});
        });
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(isCancel(*error, kit.ui));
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
