#include <gtest/gtest.h>

#include <QDir>

#include "core/SessionError.h"
#include "kit/ScriptedInteraction.h"
#include "kit/TempHome.h"
#include "session/clsMain.h"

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
        test::TempHome home;
        test::ScriptedInteraction ui;
        clsMain session(ui, home.home());
        session.setNotAnonymize(c.notAnonymize);
        const QString missing = QDir(home.scratch()).filePath(QStringLiteral("scan 1.dcm"));

        if (c.throughPrepareFile) {
            EXPECT_FALSE(session.PrepareFile(missing));
            EXPECT_EQ(ui.messageTexts(),
                      std::vector<QString>{QStringLiteral("Error 53 (File not found: ") + missing +
                                           QStringLiteral(") in procedure PrepareFile of Class "
                                                          "Module clsMain")});
        } else {
            try {
                session.AddFileToZip(missing);
                ADD_FAILURE() << "a missing file was added";
            } catch (const SessionFailure& failure) {
                EXPECT_EQ(failure.error().number, 53);
                EXPECT_EQ(failure.error().description,
                          QStringLiteral("File not found: ") + missing);
            }
            EXPECT_TRUE(ui.messageTexts().empty());
        }
        EXPECT_TRUE(session.packageList().isEmpty());
    }
}

}  // namespace
}  // namespace quillbox
