// Keys the site file locks: the settings dialog shows them and does not let them change.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/SettingsStore.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;

TEST(SiteLocksInTheDialog, LockedFieldsAreReadOnlyAndKeepTheSitesValue) {
    test::TempHome home;
    QDir().mkpath(QFileInfo(home.siteFile()).absolutePath());
    QFile site(home.siteFile());
    ASSERT_TRUE(site.open(QIODevice::WriteOnly));
    site.write(
        "[GENERAL]\r\nFTPAddress=ftp.site.example\r\nFTPUploadDir=incoming\r\n"
        "[LOCKED]\r\nFTPAddress=\r\nNot anonymize=\r\n");
    site.close();
    test::writeSetting(home, QStringLiteral("FTPAddress"), QStringLiteral("ftp.own.example"));
    const auto window = test::openMainWindow();

    ModalAnswerer person;
    bool addressLocked = false;
    bool anonymizeLocked = false;
    bool folderLocked = true;
    QString addressShown;
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("txtIP"));
        addressShown = address->text();
        addressLocked = !address->isEnabled();
        anonymizeLocked =
            !dialog->findChild<QCheckBox*>(QStringLiteral("chkAnonymize"))->isEnabled();
        folderLocked = !dialog->findChild<QLineEdit*>(QStringLiteral("txtUpDir"))->isEnabled();
        // What a script can still do to a disabled field must not get through either.
        ModalAnswerer::all(
            {ModalAnswerer::setText(QStringLiteral("txtIP"), QStringLiteral("ftp.evil.example")),
             ModalAnswerer::setText(QStringLiteral("txtUpDir"), QStringLiteral("mine")),
             ModalAnswerer::setChecked(QStringLiteral("chkAnonymize"), false),
             ModalAnswerer::press(QStringLiteral("cmdOK"))})(dialog);
    });
    window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();

    EXPECT_EQ(addressShown, QStringLiteral("ftp.site.example"));
    EXPECT_TRUE(addressLocked);
    EXPECT_TRUE(anonymizeLocked);
    EXPECT_FALSE(folderLocked);
    const clsMain& session = *window->session();
    EXPECT_EQ(session.FTPAddress(), QStringLiteral("ftp.site.example"));
    EXPECT_FALSE(session.values().NotAnonymize);
    EXPECT_EQ(session.FTPUploadDir(), QStringLiteral("mine"));
    const SettingsStore store{ProgramPaths(home.home())};
    // The station keeps its own address line, ignored while the lock holds; the locked
    // "Not anonymize" is not written at all.
    EXPECT_EQ(store.ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("FTPAddress")),
              QStringLiteral("ftp.own.example"));
    EXPECT_TRUE(
        store.ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("Not anonymize")).isEmpty());
    EXPECT_EQ(store.ReadSetting(QStringLiteral("GENERAL"), QStringLiteral("FTPUploadDir")),
              QStringLiteral("mine"));
}

}  // namespace
}  // namespace quillbox
