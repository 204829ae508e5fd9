// Where a station keeps its files when nothing names the program folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "core/ProgramPaths.h"

namespace quillbox {
namespace {

TEST(ProgramFolder, ExecutableFolderWhenItTakesFilesElseThePerUserDataFolder) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString writable = scratch.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(writable));
    const QString data = scratch.filePath(QStringLiteral("data"));
    struct Case {
        const char* name;
        QString executableFolder;
        QString expected;
    };
    const Case cases[] = {
        {"a folder the user may write", writable, writable},
        // No file can be created in /proc, whoever runs the test (root's rights included),
        // as in a system folder or on a read-only mount.
        {"a folder that takes no file", QStringLiteral("/proc"),
         data + QStringLiteral("/Quillbox")},
        {"a folder that is gone", scratch.filePath(QStringLiteral("removed")),
         data + QStringLiteral("/Quillbox")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(programFolderFor(c.executableFolder, data), c.expected);
    }
    // The check leaves nothing behind in the folder it tried.
    EXPECT_TRUE(QDir(writable).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

}  // namespace
}  // namespace quillbox
