#include <gtest/gtest.h>

#include "platform/Process.h"

namespace quillbox {
namespace {

TEST(ProcessTest, ArgumentsArriveUnchangedAndTheExitStatusIsTheChilds) {
    const QStringList arguments = {QStringLiteral("a b"), QStringLiteral("it's"),
                                   QStringLiteral("$HOME;*"), QString()};
    const ProcessOutcome outcome =
        runProcess(QStringLiteral("/bin/sh"),
                   QStringList{QStringLiteral("-c"), QStringLiteral("printf '[%s]' \"$@\"; exit 3"),
                               QStringLiteral("sh")} +
                       arguments);
    ASSERT_TRUE(outcome.started);
    EXPECT_FALSE(outcome.crashed);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_EQ(outcome.output, QByteArray("[a b][it's][$HOME;*][]"));
}

TEST(ProcessTest, ChildCannotPromptAndTheWaitKeepsPumping) {
    int pumps = 0;
    // Reading standard input ends at once, and there is no terminal to ask on; the loop runs
    // until the child is gone, calling back while it waits.
    const ProcessOutcome outcome = runProcess(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"),
         QStringLiteral("read line; (exec 3</dev/tty) 2>/dev/null && echo tty || echo none; "
                        "i=0; while [ $i -lt 100000 ]; do i=$((i+1)); done")},
        [&pumps] { ++pumps; });
    ASSERT_TRUE(outcome.started);
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.output, QByteArray("none\n"));
    EXPECT_GT(pumps, 0);

    const ProcessOutcome missing = runProcess(QStringLiteral("/nonexistent/unzip"), {});
    EXPECT_FALSE(missing.started);
    EXPECT_FALSE(missing.errorText.isEmpty());
}

}  // namespace
}  // namespace quillbox
