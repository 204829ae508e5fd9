// quillbox-ui-screenshots DIR: renders the main window (UPLOADS with a filled tree, DOWNLOADS
// with a listing) and each dialog on the offscreen platform into DIR/*.png, from a stand-in
// viewer folder and a made-up station, for the README.
#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextStream>
#include <QTreeWidget>
#include <cstdio>

#include "UiKit.h"
#include "kit/StandInViewerFixture.h"
#include "session/WorkflowStep.h"
#include "session/clsMain.h"
#include "support/Translations.h"
#include "ui/frmAddressBook.h"
#include "ui/frmAppSettings.h"
#include "ui/frmLogin.h"
#include "ui/frmMessage.h"
#include "ui/frmTest.h"

using namespace quillbox;

namespace {

// Renders the main window and its dialogs into PNG files for a folder given as the only argument.
// main forces the offscreen platform unless one is set and installs translations. It builds a
// temporary home with a filled viewer folder and station settings, then opens the main window at
// its minimum size. The save helpers set window state by hand to look like a send, a download and
// the settings. Each image goes through save, which shows the widget, lets events run, grabs it
// and prints the written path, or reports a failure on stderr. The exit code is 1 if any image
// failed and 2 on wrong usage.
bool save(QWidget* widget, const QString& folder, const QString& name) {
    widget->show();
    QApplication::processEvents();
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    if (!widget->grab().save(path)) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    QTextStream(stdout) << path << '\n';
    return true;
}

}  // namespace

namespace {

// A station with a filled viewer: two patients, three studies.
void fillStation(const test::TempHome& home, const QString& viewerFolder) {
    // Three fresh study UIDs: the first patient gets two studies of 3 and 2 images, the second
    // patient one study of 2, seven images in all.
    const QString studyA = test::newTestUid();
    const QString studyB = test::newTestUid();
    const QString studyC = test::newTestUid();
    std::vector<test::CtImageOptions> images;
    for (int i = 0; i < 3; ++i) {
        images.push_back(
            test::smallImage(QStringLiteral("Adams^Eve"), QStringLiteral("P-1001"), studyA));
    }
    for (int i = 0; i < 2; ++i) {
        images.push_back(
            test::smallImage(QStringLiteral("Adams^Eve"), QStringLiteral("P-1001"), studyB));
    }
    for (int i = 0; i < 2; ++i) {
        images.push_back(
            test::smallImage(QStringLiteral("Berger^Max"), QStringLiteral("P-1002"), studyC));
    }
    for (size_t i = 0; i < images.size(); ++i) {
        // Seeds 1 to 7 give each image its own pixels; 512x512 is set afterwards, so it applies to
        // every image.
        images[i].pixelSeed = quint32(i + 1);
        images[i].rows = 512;
        images[i].columns = 512;
    }
    test::fillViewer(viewerFolder, home.scratch(), images);

    test::ServerStation station;
    station.address = QStringLiteral("ftp.clinic-share.example");
    station.port = 21;
    station.userId = QStringLiteral("eve.adams@clinic-north.example");
    station.writeTo(home);
    test::writeSetting(home, QStringLiteral("WWWForDownload"),
                       QStringLiteral("https://files.clinic-share.example/upload"));
    test::writeSetting(home, QStringLiteral("GeneratePass"), QStringLiteral("1"));
    test::writeSetting(home, QStringLiteral("ShowDownloadInfo"), QStringLiteral("True"));
    test::writeSetting(home, QStringLiteral("Subject"), QStringLiteral("Images for you"));
    test::writeSetting(home, QStringLiteral("Database Path"), viewerFolder,
                       QStringLiteral("VIEWER"));
}

// The window as it looks during a send.
bool saveSending(frmTest& window, const QString& out) {
    QTreeWidget* tree = window.browser().tree();
    // If STUDY1 is missing, nothing is checked or expanded and the packing line counts 0 files.
    QTreeWidgetItem* firstStudy = window.browser().node(QStringLiteral("STUDY1"));
    if (firstStudy != nullptr) {
        firstStudy->setCheckState(0, Qt::Checked);
        firstStudy->setExpanded(true);
    }
    tree->setCurrentItem(firstStudy);
    clsMain& session = *window.session();
    session.LogDebug(QStringLiteral("File /station/Temp/2.25.1873.dcm added."));
    session.LogDebug(QStringLiteral("Internet connection open (ftp.clinic-share.example:21)"));
    // 1234567 of 2469134 bytes is exactly half, so the bar shows a send half done.
    emit session.SendProgress(1234567, 2469134);
    window.findChild<QLineEdit*>(QStringLiteral("txtMsg"))
        ->setText(QCoreApplication::translate("SendWorkflow", "sending %1 file(s) in a package...")
                      .arg(firstStudy != nullptr ? firstStudy->childCount() : 0));
    window.findChild<QPushButton*>(QStringLiteral("cmdSend"))->setEnabled(false);
    window.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->setEnabled(true);
    auto* packing = window.findChild<QProgressBar*>(QStringLiteral("prgSend"));
    packing->setMaximum(3);
    // Maximum and value both 3 make the bar full, reading "Packing file 3 of 3".
    packing->setValue(3);
    packing->setFormat(frmTest::tr("Packing file %v of %m"));
    return save(&window, out, QStringLiteral("main-window"));
}

// The DOWNLOADS tab after a download: the top level of the station's server folder, one
// sender's folder fetched before (green), one that changed since it was last listed, and two
// packages left at the top level, one of them checked.
bool saveDownloads(frmTest& window, const test::TempHome& home, const QString& out) {
    // saveSending disabled Send and enabled Cancel, so both are put back before the downloads
    // image.
    window.findChild<QPushButton*>(QStringLiteral("cmdSend"))->setEnabled(true);
    window.findChild<QPushButton*>(QStringLiteral("cmdCancel"))->setEnabled(false);
    // Index 1 of sstabmain is the DOWNLOADS tab.
    window.findChild<QTabWidget*>(QStringLiteral("sstabmain"))->setCurrentIndex(1);
    QDir().mkpath(home.path(QStringLiteral("Downloads/radiology_AT_hospital-south_example")));
    // listingEntries turns the |-separated listing text into the entries that fill the remote
    // list.
    window.remoteList().fill(
        listingEntries(
            QStringLiteral("dr.berger_AT_practice-east_example/$2024-03-18 16:02:11$0$1|"
                           "radiology_AT_hospital-south_example/$2024-03-12 09:41:57$0$0|"
                           "3f2a9c0d5e7b41a68c1d2e3f4a5b6c7d.zip$2024-03-19 08:15:40$48213377$0|"
                           "8d0c51e7a2b94f3e9b6a1c2d3e4f5061.zip$2024-03-19 08:22:05$7340122$0")),
        QString());
    QTreeWidget* list = window.remoteList().list();
    list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    list->setCurrentItem(list->topLevelItem(2));
    window.findChild<QLineEdit*>(QStringLiteral("txtMsg"))->clear();
    clsMain& session = *window.session();
    session.LogDebug(QStringLiteral("Getting file 1 of 1"));
    session.LogDebug(QStringLiteral("Unzipping file 1 of 1"));
    session.LogDebug(
        QStringLiteral("radiology_AT_hospital-south_example/5b1e2f.zip: fetched, unpacked into "
                       "/station/Downloads/radiology_AT_hospital-south_example/Unpacked, 12 "
                       "images sent to the viewer."));
    emit session.SendProgress(0, 1);
    auto* packing = window.findChild<QProgressBar*>(QStringLiteral("prgSend"));
    packing->setValue(0);
    packing->setFormat(QString());
    const QString extracted =
        QCoreApplication::translate("ReceiveWorkflow", "All files extracted.");
    window.statusBar()->findChild<QLabel*>(QStringLiteral("stBarPanel1"))->setText(extracted);
    // The outcome line as a download into the viewer leaves it.
    auto* outcome = window.statusBar()->findChild<QLabel*>(QStringLiteral("lblOutcome"));
    outcome->setText(
        extracted + u' ' +
        frmTest::tr("%1 of %2 images stored in %3.")
            .arg(QStringLiteral("12"), QStringLiteral("12"), frmTest::tr("the viewer")));
    outcome->setStyleSheet(QStringLiteral("QLabel { color: #005a00; font-weight: bold; }"));
    return save(&window, out, QStringLiteral("downloads-tab"));
}

bool saveSettingsDialog(frmTest& window, const QString& out) {
    const clsMain& session = *window.session();
    SettingsForm form;
    form.ftpAddress = session.FTPAddress();
    form.ftpPort = session.FTPPort();
    form.downloadAddress = session.WWWToDownload();
    form.defaultSubject = session.MessageSubject();
    // A station's usual viewer folder rather than the temporary one behind the tree.
    form.viewerFolder = QStringLiteral("/srv/corvamax");
    form.uploadDirectory = session.FTPUploadDir();
    form.showDownloadInfo = true;
    form.protectZip = 1;
    form.userId = session.UserID();
    form.password = QStringLiteral("********");
    form.anonymize = true;
    form.ftpSecurity = QStringLiteral("ExplicitTrustOnFirstUse");
    form.transferRetries = 3;
    form.deidentificationProfile = QStringLiteral("Basic");
    form.deidentificationOptions = QStringLiteral("RetainLongitudinalFullDates");
    form.burnedInAnnotation = QStringLiteral("Clean");
    form.transferProtocol = QStringLiteral("FTP");
    form.packageCipher = QStringLiteral("AES256");
    form.dicom.timeoutSeconds = 30;
    // Parented to the window but living on the stack, so it is destroyed when the function
    // returns.
    frmAppSettings settings(false, {}, &window);
    settings.fill(form);
    bool ok = save(&settings, out, QStringLiteral("settings"));
    settings.findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(1);
    ok = save(&settings, out, QStringLiteral("settings-sending")) && ok;
    settings.findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentIndex(2);
    return save(&settings, out, QStringLiteral("settings-images")) && ok;
}

// The small dialogs and boxes of a send.
bool saveSendDialogs(frmTest& window, const QString& out) {
    clsMain& session = *window.session();
    frmLogin login(session.UserID(), QString(), &window);
    bool ok = save(&login, out, QStringLiteral("login"));

    frmAddressBook book({QStringLiteral("radiology@hospital-south.example"),
                         QStringLiteral("dr.berger@practice-east.example")},
                        &window);
    ok = save(&book, out, QStringLiteral("address-book")) && ok;

    session.setReceipient(QString());
    frmMessage message(
        QStringLiteral("File can be downloaded from:  \r\nhttps://files.clinic-share.example/"
                       "upload/3f2a9c0d5e7b41a68c1d2e3f4a5b6c7d.zip \r\nThe password to "
                       "unzip the file is: k7Ue3b\r\n\r\n\r\n"),
        &window);
    ok = save(&message, out, QStringLiteral("download-info")) && ok;

    QMessageBox box(QMessageBox::Information, QStringLiteral("Quillbox"), noUserIdText(),
                    QMessageBox::Ok, &window);
    ok = save(&box, out, QStringLiteral("message-box")) && ok;

    QInputDialog input(&window);
    input.setWindowTitle(QStringLiteral("Quillbox"));
    input.setLabelText(QStringLiteral("Enter password for zipped file(s)"));
    return save(&input, out, QStringLiteral("input-box")) && ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    // The offscreen platform needs no display; a QT_QPA_PLATFORM that is already set is kept.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // As the program: a German locale renders the German window (to check that texts fit).
    quillbox::installTranslations(app);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: quillbox-ui-screenshots DIR\n";
        return 2;
    }
    // Made absolute so the paths printed on stdout are absolute.
    const QString out = QDir(args.at(1)).absolutePath();
    QDir().mkpath(out);

    test::TempHome home;
    const QString viewerFolder = home.scratch() + QStringLiteral("/viewer");
    test::StandInViewerFixture viewer(viewerFolder, {QStringLiteral("NORTH_CT"), false});
    fillStation(home, viewerFolder);

    // Opened after fillStation, so the window reads the viewer folder and station settings written
    // above.
    std::unique_ptr<frmTest> window = test::openMainWindow();
    // The smallest size the window allows: what must stay readable there.
    window->resize(window->minimumSize());
    // The order matters: saveDownloads undoes the button states saveSending set, and the dialogs
    // use the session that both leave filled.
    bool ok = saveSending(*window, out);
    ok = saveDownloads(*window, home, out) && ok;
    ok = saveSettingsDialog(*window, out) && ok;
    ok = saveSendDialogs(*window, out) && ok;
    window->close();
    return ok ? 0 : 1;
}
