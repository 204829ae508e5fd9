// Where a station keeps its files when nothing names the program folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/ProgramPaths.h"

namespace quillbox {
namespace {

TEST(ProgramFolder, ExecutableFolderWhenItTakesFilesElseThePerUserDataFolder) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString writable = scratch.filePath(QStringLiteral("quillbox-unpacked"));
    ASSERT_TRUE(QDir().mkpath(writable));
    // An installed copy: its folder takes files (root's would), yet is a program folder of
    // every user at once.
    const QString installed = scratch.filePath(QStringLiteral("prefix/bin"));
    ASSERT_TRUE(QDir().mkpath(installed));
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
        {"an installed copy's bin folder that takes files", installed,
         data + QStringLiteral("/Quillbox")},
        {"the system's bin folder", QStringLiteral("/usr/bin"), data + QStringLiteral("/Quillbox")},
        {"an sbin folder", QStringLiteral("/usr/local/sbin"), data + QStringLiteral("/Quillbox")},
        {"a trailing separator", installed + u'/', data + QStringLiteral("/Quillbox")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(programFolderFor(c.executableFolder, data), c.expected);
    }
    // The check leaves nothing behind in the folder it tried.
    EXPECT_TRUE(QDir(writable).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(QDir(installed).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// The working folders hold received studies, logs and packages: readable by the owner alone,
// whatever the umask, also when an earlier version or a person made them wider.
TEST(ProgramFolder, PrivateFoldersAreTheOwnersAloneWhateverTheUmask) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777
                                                                       : mode_t(-1);
    };
    const QString existing = scratch.filePath(QStringLiteral("wide"));
    ASSERT_TRUE(QDir().mkpath(existing));
    ASSERT_EQ(::chmod(QFile::encodeName(existing).constData(), 0777), 0);
    struct Case {
        const char* what;
        mode_t umask;
        QString folder;
    };
    const Case cases[] = {
        {"a new folder and its parent, umask 000", 0000,
         scratch.filePath(QStringLiteral("a/Downloads"))},
        {"a new folder, umask 022", 0022, scratch.filePath(QStringLiteral("Logs"))},
        {"a new folder, umask 077", 0077, scratch.filePath(QStringLiteral("Temp"))},
        {"an existing folder open to all", 0022, existing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mode_t saved = ::umask(c.umask);
        const bool made = makePrivateFolder(c.folder);
        ::umask(saved);
        EXPECT_TRUE(made);
        EXPECT_EQ(modeOf(c.folder), mode_t(0700));
    }
    EXPECT_EQ(modeOf(scratch.filePath(QStringLiteral("a"))), mode_t(0700));
    // A file in the way is no folder.
    QFile file(scratch.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_FALSE(makePrivateFolder(file.fileName()));
}

}  // namespace
}  // namespace quillbox
