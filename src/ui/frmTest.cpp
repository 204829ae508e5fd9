#include "ui/frmTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "core/OperationBoundary.h"
#include "core/SessionError.h"
#include "core/SettingsStore.h"
#include "session/SendWorkflow.h"
#include "session/clsMain.h"
#include "ui/AltLetterGuard.h"
#include "ui/DisplayText.h"

namespace quillbox {
namespace {

// The person whose window size and position are remembered.
QString storeUser() {
    return qEnvironmentVariable("USER");
}

// The port field as a whole 32-bit number (halves to even); anything else ends the command
// through its error handler, as a mistyped field must not reach the server as 0.
qint32 portFromField(const QString& text) {
    if (const std::optional<double> value = readStrictValue(text)) {
        if (!fitsInt32(*value)) {
            throw SessionFailure(
                makeError(errors::kOverflow,
                          errorDetail(QT_TRANSLATE_NOOP("SessionError", "the port %1 is too large"),
                                      {text})));
        }
        return *readStrictNumber(text);
    }
    throw SessionFailure(makeError(
        errors::kTypeMismatch,
        errorDetail(QT_TRANSLATE_NOOP("SessionError", "the port \"%1\" is not a number"), {text})));
}

}  // namespace

frmTest::frmTest(const QString& programFolder, SessionSettings& settings, QWidget* parent)
    : QMainWindow(parent), interaction_(this) {
    setObjectName(QStringLiteral("frmTest"));
    buildControls();
    buildMenus();
    browser_ = std::make_unique<ImageBrowser>(tv, interaction_);

    cltMian1 = std::make_unique<clsMain>(interaction_, programFolder, settings);
    remoteList_ = std::make_unique<RemoteList>(lv, cltMian1->paths().downloads());
    interaction_.setPasswordRemembered(
        [this] { return cltMian1 && !cltMian1->rememberedPassword().isEmpty(); });
    connect(cltMian1.get(), &clsMain::DebugMsg, this, &frmTest::cltMian1_DebugMsg);
    connect(cltMian1.get(), &clsMain::SendProgress, this, &frmTest::cltMian1_SendProgress);
    connect(cltMian1.get(), &clsMain::ZipProgress, this, &frmTest::cltMian1_ZipProgress);
    connect(cltMian1.get(), &clsMain::FetchProgress, this, &frmTest::cltMian1_FetchProgress);
    connectControls();

    const QSize design = client_->size();
    resizer_.SaveSizes(this);
    client_->installEventFilter(this);
    resize(design.width(),
           design.height() + menuBar()->sizeHint().height() + stBar->sizeHint().height());
    // Below the designed size the controls shrink past their captions.
    setMinimumSize(size());
    resizer_.LoadSize(this, storeUser());
    refreshUploadMode();
    refreshTitle();
}

frmTest::~frmTest() = default;

void frmTest::connectControls() {
    connect(cmdSend, &QPushButton::clicked, this, &frmTest::cmdSend_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &frmTest::cmdRefresh_Click);
    connect(cmdClear, &QPushButton::clicked, this, &frmTest::cmdClear_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmTest::cmdClose_Click);
    connect(cmdSendToViewer, &QPushButton::clicked, this, &frmTest::cmdSendToViewer_Click);
    connect(lv, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { lv_DblClick(item); });
    connect(cmdCancel, &QPushButton::clicked, this, &frmTest::requestCancel);
    connect(cmdDetails, &QPushButton::toggled, this, &frmTest::cmdDetails_Toggled);
    // Here and in every dialog the window opens.
    AltLetterGuard::install(QCoreApplication::instance());
    // F10 opens the menu bar, as desktops expect.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("f10Menu"));
    connect(menuKey, &QShortcut::activated, this, [this] {
        menuBar()->setFocus(Qt::MenuBarFocusReason);
        menuBar()->setActiveAction(mnuFile->menuAction());
    });
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("escCancel"));
    connect(escape, &QShortcut::activated, this, &frmTest::requestCancel);
    // Only the person's clicks: filling the boxes from the session must not write back.
    connect(chkAll, &QCheckBox::clicked, this, &frmTest::chkAll_Click);
    connect(chkPass, &QCheckBox::clicked, this, &frmTest::chkPass_Click);
    connect(chkAddCae, &QCheckBox::clicked, this, &frmTest::chkAddCae_Click);
    connect(mnuAppSet, &QAction::triggered, this, &frmTest::mnuAppSet_Click);
    connect(mnuAddFiles, &QAction::triggered, this, &frmTest::mnuAddFiles_Click);
    connect(mnuAddFolder, &QAction::triggered, this, &frmTest::mnuAddFolder_Click);
    connect(mnuFromPacs, &QAction::triggered, this, &frmTest::mnuFromPacs_Click);
    connect(mnuHeaderView, &QAction::triggered, this, &frmTest::mnuHeaderView_Click);
    tv->setAcceptDrops(true);
    tv->viewport()->installEventFilter(this);
    connect(smnuConf, &QAction::triggered, this, &frmTest::smnuConf_Click);
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
    connect(sstabmain, &QTabWidget::currentChanged, this, &frmTest::sstabmain_Click);
    connect(tmr, &QTimer::timeout, this, &frmTest::tmr_Timer);
}

QString frmTest::statusText() const {
    return stBarPanel1->text();
}

bool frmTest::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        Form_Activate();
    }
    return QMainWindow::event(event);
}

bool frmTest::eventFilter(QObject* watched, QEvent* event) {
    if (watched == client_ && event->type() == QEvent::Resize) {
        Form_Resize();
    }
    if (watched == tv->viewport() && treeDropEvent(event)) {
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmTest::Form_Resize() {
    resizer_.ResizeControls(this);
}

// --- activation, fields, title --------------------------------------------------------------

void frmTest::fillTopFields() {
    txtFTP->setText(cltMian1->FTPAddress());
    txtFTPDir->setText(cltMian1->FTPUploadDir());
    txtLocalAET->setText(cltMian1->LocalAET());
    txtPort->setText(QString::number(cltMian1->FTPPort()));
    chkPass->setChecked(cltMian1->GeneratePassword() != 0);
    chkAddCae->setChecked(cltMian1->MakeCAEFiles());
}

void frmTest::paintLocalAet() {
    QPalette palette = txtLocalAET->palette();
    const bool empty = txtLocalAET->text().isEmpty();
    palette.setColor(QPalette::Base, empty ? QColor(255, 0, 0) : QColor(0, 0, 0));
    // Light text, so the title stays readable on the dark field.
    palette.setColor(QPalette::Text, Qt::white);
    txtLocalAET->setPalette(palette);
    // Red alone says nothing to the person in front of it.
    txtLocalAET->setToolTip(
        empty ? tr("The local AE title is empty (the viewer's settings name none), so CAE files "
                   "would carry no title. Type this station's AE title here.")
              : QString());
}

void frmTest::refreshUploadMode() {
    if (cltMian1) {
        uploadMode_ = cltMian1->ViewerDBPath().isEmpty() ? 2 : 1;
    }
}

void frmTest::refreshTitle() {
    if (!cltMian1) {
        return;
    }
    setWindowTitle(tr("Quillbox v %1.%2.%3. Status: %4. Mode: %5 ID:%6")
                       .arg(QUILLBOX_VERSION_MAJOR)
                       .arg(QUILLBOX_VERSION_MINOR)
                       .arg(QUILLBOX_VERSION_PATCH)
                       .arg(cltMian1->Online() ? tr("On Line") : tr("Off Line"))
                       .arg(uploadMode_ == 2 ? tr("Free file upload") : QStringLiteral("Corvamax"))
                       .arg(cltMian1->UserID()));
}

void frmTest::Form_Activate() {
    if (!cltMian1) {
        return;
    }
    // Only the first time: coming back from another program must not take back what the
    // person typed meanwhile. The settings dialog fills them again when it changed them.
    if (!topFieldsFilled_) {
        topFieldsFilled_ = true;
        fillTopFields();
        greyLockedTopControls();
    }
    paintLocalAet();
    if (txtLocalAET->text().isEmpty()) {
        browser_->SetFileColumns();
    } else {
        browser_->SetImageColumns();
    }
    refreshUploadMode();
    refreshTitle();
    const SessionSettings& settings = cltMian1->settings();
    if (browser_->OpenViewerDatabase(cltMian1->ViewerDBPath(), settings.ViewerDBUser,
                                     settings.ViewerDBPassword)) {
        if (run_ != WindowRun::Upload) {
            cmdSend->setEnabled(true);
        }
        browser_->FillImageTree();
    }
}

void frmTest::ReadDir(const QString& sDir) {
    freeFiles_.replace({FreeSource{sDir, false}});
    showFreeFiles();
}

// --- the send button --------------------------------------------------------------------------

void frmTest::cmdSend_Click() {
    if (!cltMian1 || refusedWhileRunning()) {
        return;
    }
    lblInfo->clear();
    // The workflows report their own failures; what ends here is the window's own (a port
    // field that is no number), shown in a box with its description.
    const std::optional<SessionError> failed =
        runReportedOperation(cltMian1->context(), QStringLiteral("cmdSend_Click"),
                             FailureReport::descriptionBoxOnly(), [this] { sendCommand(); });
    if (failed) {
        endRun();
    }
    closeIfAsked();
}

void frmTest::sendCommand() {
    if (cltMian1->UserID().isEmpty()) {
        interaction_.showMessage(noUserIdText(), QString(), MessageIcon::Information,
                                 MessageButtons::Ok);
        return;
    }
    cltMian1->setFTPAddress(txtFTP->text());
    cltMian1->setFTPUploadDir(txtFTPDir->text());
    cltMian1->setFTPPort(portFromField(txtPort->text()));
    if (tabMode_ == 1) {
        uploadCommand();
    } else {
        downloadCommand();
    }
}

void frmTest::uploadCommand() {
    cltMian1->setLocalAET(txtLocalAET->text());
    if (chkAddCae->isChecked()) {
        cltMian1->setMakeCAEFiles(true);
    }
    // Chosen by node kind: image nodes become files under the viewer's image folder, file
    // nodes name their files. A tree holds one kind at a time, both fillers empty it first.
    QList<QueuedEntry> entries = browser_->QueueCheckedImages(cltMian1->ViewerDBPath());
    entries += browser_->QueueCheckedFiles();
    if (entries.isEmpty()) {
        showOutcome(nothingCheckedText(), true);
        return;
    }
    QStringList files;
    for (const QueuedEntry& entry : entries) {
        files << entry.path;
    }
    beginRun(WindowRun::Upload);
    packTotal_ = qint32(files.size());
    packed_ = 0;
    const SendResult result = sendFiles(
        *cltMian1, files,
        [this](WorkflowStep step, const QString& text) {
            if (step == WorkflowStep::Packing) {
                txtMsg->setText(text);
            } else if (step == WorkflowStep::Uploading) {
                // The clock starts with the transfer's first report: the login and the
                // address book before it are the person's time, not the line's.
                tmr->start();
                uploadClock_.invalidate();
            }
        },
        [this, &entries](qsizetype index) {
            browser_->markHandedOver(entries.at(index));
            showPackStep(tr("Preparing file %v of %m"), qint32(index) + 1);
        });
    tmr->stop();
    takeBackMarks(entries, result);
    showOutcome(uploadOutcome(result), !result.sent());
    switch (result.outcome) {
        case SendOutcome::Sent:
        case SendOutcome::UploadFailed:
            txtMsg->setText(result.statusText);
            break;
        case SendOutcome::Cancelled:
            txtMsg->setText(result.statusText);
            stBarPanel1->setText(result.statusText);
            break;
        case SendOutcome::NoUserId:  // sendCommand asked for the ID before anything ran
        case SendOutcome::NothingToSend:
        case SendOutcome::PackageNotMade:
        case SendOutcome::Failed:
            // Said already, by the package builder's own box or the workflow's; the line
            // must not go on saying that files are being sent.
            txtMsg->clear();
            break;
    }
    endRun();
}

void frmTest::takeBackMarks(const QList<QueuedEntry>& entries, const SendResult& result) {
    for (const QueuedEntry& entry : entries) {
        const bool leftOut =
            std::any_of(result.leftOut.begin(), result.leftOut.end(),
                        [&](const LeftOutFile& file) { return file.path == entry.path; });
        if (!result.sent() || leftOut) {
            browser_->unmarkHandedOver(entry);
        }
    }
}

bool frmTest::refusedWhileRunning() {
    if (!isRunning()) {
        return false;
    }
    stBarPanel1->setText(
        tr("Please wait until the running transfer has finished, or press Cancel."));
    return true;
}

bool frmTest::beginRun(WindowRun run) {
    if (refusedWhileRunning()) {
        return false;
    }
    run_ = run;
    interaction_.clearCancel();
    clearLastRun();
    // Only an upload takes the button away; a download leaves it as it is, and a second
    // press is refused above.
    if (run == WindowRun::Upload) {
        cmdSend->setEnabled(false);
    }
    cmdCancel->setEnabled(true);
    return true;
}

void frmTest::clearLastRun() {
    sinceFetchStart_.invalidate();
    lastReceived_ = 0;
    stBarPanel1->clear();
    lblOutcome->clear();
    txtMsg->clear();
    prgSend->setFormat(QString());
    prgSend->setValue(0);
    prgSend1->setValue(0);
}

void frmTest::endRun() {
    tmr->stop();
    // "Packing file 7 of 7" is over once the run is.
    prgSend->setFormat(QString());
    prgSend->setValue(0);
    run_ = WindowRun::None;
    cmdSend->setEnabled(true);
    cmdCancel->setEnabled(false);
    prgSend1->setValue(0);
}

void frmTest::closeIfAsked() {
    if (closeAfterRun_ && run_ == WindowRun::None) {
        close();
    }
}

void frmTest::requestCancel() {
    if (isRunning()) {
        interaction_.requestCancel();
    }
}

// --- progress, rate, log ---------------------------------------------------------------------

void frmTest::cltMian1_SendProgress(qint32 done, qint32 total) {
    if (tabMode_ == 1) {
        if (!uploadClock_.isValid()) {
            uploadClock_.start();
            bytesAtClockStart_ = done;
        } else if (total > 0 && done >= total) {
            // The finished transfer's average: one shorter than the rate tick had no rate yet.
            if (const std::optional<qint32> rate = measuredUploadRate(
                    done - bytesAtClockStart_, double(uploadClock_.nsecsElapsed()) / 1e9, 0.0)) {
                uploadRate_ = *rate;
            }
        }
        stBarPanel1->setText(uploadProgressText(done, uploadRate_));
    } else {
        stBarPanel1->setText(downloadProgressText(done, total));
    }
    // A total of 0 would leave the bar without a range.
    prgSend1->setMaximum(std::max(total, 1));
    prgSend1->setValue(std::clamp(done, 0, prgSend1->maximum()));
    interaction_.processEvents();
}

void frmTest::showPackStep(const QString& format, qint32 done) {
    prgSend->setMaximum(std::max(packTotal_, 1));
    prgSend->setValue(std::clamp(done, 0, prgSend->maximum()));
    prgSend->setFormat(format);
}

void frmTest::cltMian1_ZipProgress(qint32, const QString& message) {
    // The zip writer names each entry as it starts on it.
    if (run_ == WindowRun::Upload && message.trimmed().startsWith(QStringLiteral("adding:"))) {
        showPackStep(tr("Packing file %v of %m"), ++packed_);
    }
}

void frmTest::cltMian1_FetchProgress(qint64 received, qint64 expected) {
    if (received < lastReceived_ || !sinceFetchStart_.isValid()) {
        sinceFetchStart_.start();  // the next file
    }
    lastReceived_ = received;
    stBarPanel1->setText(fetchProgressText(received, expected, sinceFetchStart_.elapsed()));
    // In thousandths: a size beyond the bar's range still moves it.
    const qint64 permille = expected > 0 ? std::min<qint64>(1000, received * 1000 / expected) : 0;
    prgSend1->setMaximum(1000);
    prgSend1->setValue(int(permille));
}

void frmTest::tmr_Timer() {
    if (!uploadClock_.isValid()) {
        return;
    }
    if (const std::optional<qint32> rate =
            measuredUploadRate(prgSend1->value() - bytesAtClockStart_,
                               double(uploadClock_.nsecsElapsed()) / 1e9, 0.0)) {
        uploadRate_ = *rate;
    }
}

void frmTest::cltMian1_DebugMsg(const QString& sMsg) {
    // Every message goes after a line break, so the log begins with an empty line.
    QTextCursor end = lblInfo->textCursor();
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\n") + sMsg);
    end.clearSelection();
    lblInfo->setTextCursor(end);
    lblInfo->ensureCursorVisible();
}

// --- other buttons, boxes, menus, tabs -----------------------------------------------------

void frmTest::cmdRefresh_Click() {
    if (tabMode_ == 1) {
        const WaitCursor wait(interaction_);
        if (browser_->isDatabaseOpen()) {
            browser_->FillImageTree();
        } else {
            refreshFreeFiles();
        }
    } else {
        showRemoteFolder(QString(), QString());
    }
}

void frmTest::cmdClear_Click() {
    if (tabMode_ == 1) {
        if (browser_->isDatabaseOpen()) {
            browser_->clear();
        } else {
            clearFreeFiles();
        }
    } else {
        remoteList_->clear();
    }
}

void frmTest::chkAll_Click() {
    const bool checked = chkAll->isChecked();
    if (tabMode_ == 1) {
        browser_->setAllChecked(checked);
    } else {
        remoteList_->setAllChecked(checked);
    }
}

void frmTest::chkPass_Click() {
    cltMian1->setGeneratePassword(chkPass->isChecked() ? 1 : 0);
}

void frmTest::chkAddCae_Click() {
    cltMian1->setMakeCAEFiles(chkAddCae->isChecked());
}

void frmTest::mnuAppSet_Click() {
    openSettings(QString());
}

bool frmTest::askForMissingSettings() {
    if (!cltMian1) {
        return false;
    }
    QStringList missing;
    if (cltMian1->FTPAddress().isEmpty()) {
        missing << tr("the FTP server's address (FTP Server IP)");
    }
    if (cltMian1->UserID().isEmpty()) {
        missing << tr("your User ID (your e-mail address)");
    }
    if (missing.isEmpty()) {
        return false;
    }
    openSettings(tr("To send and receive, fill in %1, then press Ok.")
                     .arg(missing.join(u' ' + tr("and") + u' ')));
    return true;
}

void frmTest::openSettings(const QString& notice) {
    cltMian1->ShowSettings(notice);
    fillTopFields();
    paintLocalAet();
    refreshUploadMode();
    refreshTitle();
}

void frmTest::smnuConf_Click() {
    const QString settingsFile = cltMian1->paths().settingsFile();
    if (!QFile::exists(settingsFile)) {
        // A save writes only changed values, so it may make no file; the person's own key
        // makes one (owner-only, like every settings file) without fixing any inherited value.
        cltMian1->store().WriteSetting(QString::fromLatin1(kSettingsSection),
                                       QStringLiteral("User ID"), cltMian1->UserID());
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(settingsFile))) {
        interaction_.showMessage(
            tr("No program is set up to open %1. Open it with a text editor.").arg(settingsFile),
            QString(), MessageIcon::Exclamation, MessageButtons::Ok);
    }
}

void frmTest::sstabmain_Click(int index) {
    // Each caption keeps a mnemonic: Alt and its letter press the button on either side.
    if (index == 0) {
        tabMode_ = 1;
        cmdSend->setText(tr("&Upload file(s)"));
    } else {
        tabMode_ = 2;
        remoteList_->FlattenListHeader();
        cmdSend->setText(tr("&Download file(s)"));
    }
}

// --- closing ----------------------------------------------------------------------------------

void frmTest::cmdClose_Click() {
    browser_->closeDatabase();
    close();
}

void frmTest::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        // The session is in the middle of the run that called us back: stop it first and
        // close when it has returned.
        closeAfterRun_ = true;
        interaction_.requestCancel();
        event->ignore();
        return;
    }
    resizer_.SaveFormSize(this, storeUser());
    browser_->closeDatabase();
    cltMian1.reset();
    event->accept();
}

}  // namespace quillbox
