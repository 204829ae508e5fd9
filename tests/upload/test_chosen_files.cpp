#include <gtest/gtest.h>

#include <QDir>

#include "archive/clsZip.h"
#include "core/SessionError.h"
#include "kit/Failures.h"
#include "kit/SessionKit.h"
#include "upload/PackageBuilder.h"

namespace quillbox {
namespace {

// A chosen file that vanished before the send is named in the error, whether it is added
// first (the window's order) or handed to PrepareFile, with anonymization on or off; the
// package list keeps nothing of it.
TEST(ChosenFiles, AMissingFileIsNamedNotThePackage) {
    struct Case {
        const char* name;
        bool notAnonymize;
        bool throughPrepareFile;
    };
    const Case cases[] = {
        {"added, anonymized", false, false},
        {"added, not anonymized", true, false},
        {"given to PrepareFile, anonymized", false, true},
        {"given to PrepareFile, not anonymized", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SessionKit kit;
        clsZip zip(&kit.ui);
        PackageBuilder session(kit.context(), zip);
        kit.values.NotAnonymize = c.notAnonymize;
        const QString missing = QDir(kit.home.scratch()).filePath(QStringLiteral("scan 1.dcm"));

        if (c.throughPrepareFile) {
            EXPECT_FALSE(session.PrepareFile(missing));
            EXPECT_EQ(kit.ui.messageTexts(),
                      std::vector<QString>{QStringLiteral("Error 53 (File not found: ") + missing +
                                           QStringLiteral(") in procedure PrepareFile of Class "
                                                          "Module clsMain")});
        } else {
            const auto failure = test::failureOf([&] { session.AddFileToZip(missing); });
            ASSERT_TRUE(failure) << "a missing file was added";
            EXPECT_EQ(failure->error().number, 53);
            EXPECT_EQ(failure->error().description, QStringLiteral("File not found: ") + missing);
            EXPECT_TRUE(kit.ui.messageTexts().empty());
        }
        EXPECT_EQ(zip.FileSpecCount(), 0);
    }
}

}  // namespace
}  // namespace quillbox
