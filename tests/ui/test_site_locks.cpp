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
#include "session/SendWorkflow.h"
#include "session/clsMain.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;

// The site file sets FTPAddress and FTPUploadDir but locks only FTPAddress and "Not anonymize",
// and the station's file holds a different address. The locked address must show the site's value
// and survive a scripted edit. The unlocked upload folder must take the scripted "mine" in both
// the session and the station's file.
TEST(SiteLocksInTheDialog, LockedFieldsAreReadOnlyAndKeepTheSitesValue) {
    test::TempHome home;
    // The site file's folder is created first, because QFile's open for writing does not create
    // missing directories.
    QDir().mkpath(QFileInfo(home.siteFile()).absolutePath());
    QFile site(home.siteFile());
    ASSERT_TRUE(site.open(QIODevice::WriteOnly));
    site.write(
        "[GENERAL]\r\nFTPAddress=ftp.site.example\r\nFTPUploadDir=incoming\r\n"
        "[LOCKED]\r\nFTPAddress=\r\nNot anonymize=\r\n");
    site.close();
    // The station's own address conflicts with the site's, so the test can tell which one wins.
    test::writeSetting(home, QStringLiteral("FTPAddress"), QStringLiteral("ftp.own.example"));
    const auto window = test::openMainWindow();

    ModalAnswerer person;
    bool addressLocked = false;
    bool anonymizeLocked = false;
    // Each flag starts opposite to its expected result. The expectations therefore pass only if
    // the handler actually ran and set them.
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

    // The address field shows the site's value even though the station file holds ftp.own.example.
    EXPECT_EQ(addressShown, QStringLiteral("ftp.site.example"));
    EXPECT_TRUE(addressLocked);
    EXPECT_TRUE(anonymizeLocked);
    EXPECT_FALSE(folderLocked);
    const clsMain& session = *window->session();
    // The scripted ftp.evil.example did not reach the session.
    EXPECT_EQ(session.FTPAddress(), QStringLiteral("ftp.site.example"));
    EXPECT_FALSE(session.values().NotAnonymize);
    // The unlocked folder takes the edit, overriding the site's "incoming".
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

namespace quillbox {
namespace {

// The site file sets and locks every key the window and dialog checks below rely on, across
// GENERAL and DICOM. Boolean values appear both as 1/0 and as True/False, and key names such as
// FTPort are used exactly as written here.
const QByteArray kLockingSite =
    "[GENERAL]\r\nFTPAddress=ftp.site.example\r\nFTPort=2121\r\nFTPUploadDir=incoming\r\n"
    "GeneratePass=1\r\nAutoPass=0\r\nShowDownloadInfo=True\r\nMakeCAEFiles=False\r\n"
    "Subject=Images from the site\r\n[DICOM]\r\nDestinationHost=pacs.site.example\r\n"
    "DestinationPort=4242\r\nDestinationAETitle=PACS\r\nOwnAETitle=SITE\r\n"
    "ViewerCommand=viewer\r\n"
    "[LOCKED]\r\nFTPAddress=\r\nFTPort=\r\nFTPUploadDir=\r\nGeneratePass=\r\nAutoPass=\r\n"
    "ShowDownloadInfo=\r\nMakeCAEFiles=\r\nSubject=\r\nDestinationHost=\r\nDestinationPort=\r\n"
    "DestinationAETitle=\r\nOwnAETitle=\r\nViewerCommand=\r\n";

// Greyed out, and telling where the value is decided.
void expectLocked(QWidget* parent, const char* name, const QString& siteFile) {
    // ASSERT_NE returns from this helper only. The tooltip check streams the actual tooltip so
    // that a failure shows what was there.
    auto* control = parent->findChild<QWidget*>(QString::fromLatin1(name));
    ASSERT_NE(control, nullptr) << name;
    EXPECT_FALSE(control->isEnabled()) << name;
    EXPECT_TRUE(control->toolTip().contains(siteFile))
        << name << ": " << control->toolTip().toStdString();
}

// The main window's own fields and boxes change the settings of the next send: those the site
// locks are greyed too, and a send holds the site's values whatever a front end set.
TEST(SiteLocksInTheWindow, LockedFieldsAndBoxesAreGreyedAndASendKeepsTheSitesValues) {
    test::TempHome home;
    test::writeFile(home.siteFile(), kLockingSite);
    const auto window = test::openMainWindow();
    // These main-window fields correspond to locked site keys, and each must be greyed with the
    // site file named in its tooltip.
    for (const char* name : {"txtFTP", "txtPort", "txtFTPDir", "chkPass", "chkAddCae"}) {
        expectLocked(window.get(), name, home.siteFile());
    }
    // chkPass is ticked because the site sets GeneratePass=1.
    EXPECT_TRUE(window->findChild<QCheckBox*>(QStringLiteral("chkPass"))->isChecked());
    // Not every main-window field is greyed under this site file: txtLocalAET must stay enabled.
    EXPECT_TRUE(window->findChild<QLineEdit*>(QStringLiteral("txtLocalAET"))->isEnabled());

    // What a front end could still set does not reach the package: it is protected.
    clsMain& session = *window->session();
    // These setters bypass the widgets, the way a front end could. Packing must still put the
    // site's values back.
    session.setGeneratePassword(0);
    session.setFTPAddress(QStringLiteral("ftp.evil.example"));
    session.setNotAnonymize(true);
    const QString file = test::writeFile(home.scratch() + QStringLiteral("/a.txt"), "bytes");
    ASSERT_EQ(packFiles(session, {file}).outcome, PackOutcome::Packed);
    // After packing, GeneratePassword is back to the site's 1, and a six-character package
    // password shows that one was generated.
    EXPECT_EQ(session.GeneratePassword(), 1);
    EXPECT_EQ(session.ZipFilePassword().size(), 6);
    EXPECT_EQ(session.FTPAddress(), QStringLiteral("ftp.site.example"));
}

// The dialog's subject, DICOM and checkbox controls locked by kLockingSite must be greyed and keep
// the site's values despite scripted edits.
TEST(SiteLocksInTheDialog, SubjectAndDicomFieldsAreGreyedAndKeepTheSitesValues) {
    test::TempHome home;
    test::writeFile(home.siteFile(), kLockingSite);
    const auto window = test::openMainWindow();

    ModalAnswerer person;
    QString subjectShown;
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        for (const char* name :
             {"txtDefSubj", "txtDicomHost", "txtDicomPort", "txtDicomAETitle", "txtOwnAETitle",
              "txtViewerCommand", "chkPassZip", "chkAutoPass", "chkInfo", "chkCAE"}) {
            expectLocked(dialog, name, home.siteFile());
        }
        // Read after the greyed checks so that the shown subject can be compared with the site's
        // text.
        subjectShown = dialog->findChild<QLineEdit*>(QStringLiteral("txtDefSubj"))->text();
        ModalAnswerer::all(
            {ModalAnswerer::setText(QStringLiteral("txtDefSubj"), QStringLiteral("mine")),
             ModalAnswerer::setText(QStringLiteral("txtDicomHost"), QStringLiteral("evil.example")),
             ModalAnswerer::press(QStringLiteral("cmdOK"))})(dialog);
    });
    window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();

    EXPECT_EQ(subjectShown, QStringLiteral("Images from the site"));
    clsMain& session = *window->session();
    // The session keeps the site's subject and DICOM host, not the scripted "mine" and
    // "evil.example".
    EXPECT_EQ(session.MessageSubject(), QStringLiteral("Images from the site"));
    EXPECT_EQ(session.settings().DestinationHost, QStringLiteral("pacs.site.example"));
    const SettingsStore store{ProgramPaths(home.home())};
    // The locked DestinationHost is not written into the station's own DICOM section at all.
    EXPECT_TRUE(
        store.ReadSetting(QStringLiteral("DICOM"), QStringLiteral("DestinationHost")).isEmpty());
}

}  // namespace
}  // namespace quillbox
