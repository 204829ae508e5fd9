#include "ui/frmTest.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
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

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
#include "core/SessionError.h"
#include "core/SettingsStore.h"
#include "session/clsMain.h"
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
            throw SessionFailure(makeError(errors::kOverflow, QStringLiteral("the port ") + text +
                                                                  QStringLiteral(" is too large")));
        }
        return *readStrictNumber(text);
    }
    throw SessionFailure(
        makeError(errors::kTypeMismatch,
                  QStringLiteral("the port \"") + text + QStringLiteral("\" is not a number")));
}

}  // namespace

frmTest::frmTest(const QString& programFolder, QWidget* parent)
    : QMainWindow(parent), interaction_(this) {
    setObjectName(QStringLiteral("frmTest"));
    buildControls();
    buildMenus();
    browser_ = std::make_unique<ImageBrowser>(tv, interaction_);

    cltMian1 = std::make_unique<clsMain>(interaction_, programFolder);
    connect(cltMian1.get(), &clsMain::DebugMsg, this, &frmTest::cltMian1_DebugMsg);
    connect(cltMian1.get(), &clsMain::SendProgress, this, &frmTest::cltMian1_SendProgress);
    connectControls();

    const QSize design = client_->size();
    resizer_.SaveSizes(this);
    client_->installEventFilter(this);
    resize(design.width(),
           design.height() + menuBar()->sizeHint().height() + stBar->sizeHint().height());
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
    connect(cmdCancel, &QPushButton::clicked, this, &frmTest::requestCancel);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("escCancel"));
    connect(escape, &QShortcut::activated, this, &frmTest::requestCancel);
    // Only the person's clicks: filling the boxes from the session must not write back.
    connect(chkAll, &QCheckBox::clicked, this, &frmTest::chkAll_Click);
    connect(chkPass, &QCheckBox::clicked, this, &frmTest::chkPass_Click);
    connect(chkAddCae, &QCheckBox::clicked, this, &frmTest::chkAddCae_Click);
    connect(mnuAppSet, &QAction::triggered, this, &frmTest::mnuAppSet_Click);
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
    setWindowTitle(
        QStringLiteral("Quillbox v %1.%2.%3. Status: %4. Mode: %5 ID:%6")
            .arg(QUILLBOX_VERSION_MAJOR)
            .arg(QUILLBOX_VERSION_MINOR)
            .arg(QUILLBOX_VERSION_PATCH)
            .arg(cltMian1->Online() ? QStringLiteral("On Line") : QStringLiteral("Off Line"))
            .arg(uploadMode_ == 2 ? QStringLiteral("Free file upload") : QStringLiteral("Corvamax"))
            .arg(cltMian1->UserID()));
}

void frmTest::Form_Activate() {
    if (!cltMian1) {
        return;
    }
    fillTopFields();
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
        if (!running_) {
            cmdSend->setEnabled(true);
        }
        browser_->FillImageTree();
    }
}

void frmTest::ReadDir(const QString& sDir) {
    browser_->ReadDir(sDir);
}

// --- the send button --------------------------------------------------------------------------

void frmTest::cmdSend_Click() {
    if (running_) {
        return;
    }
    lblInfo->clear();
    try {
        if (cltMian1->UserID().isEmpty()) {
            interaction_.showMessage(
                QStringLiteral("Please, open the Settings form and enter your ID (e.g. your valid "
                               "e-mail address) before you start."),
                QString(), MessageIcon::Information, MessageButtons::Ok);
            return;
        }
        cltMian1->setFTPAddress(txtFTP->text());
        cltMian1->setFTPUploadDir(txtFTPDir->text());
        cltMian1->setFTPPort(portFromField(txtPort->text()));
        if (tabMode_ == 1) {
            uploadCommand();
        }
        // The DOWNLOADS side of the button belongs to the download tab.
    } catch (...) {
        const SessionError error = currentFailure();
        endRun();
        if (error.number == errors::kCancelled) {
            txtMsg->setText(errorDescription(errors::kCancelled));
            stBarPanel1->setText(errorDescription(errors::kCancelled));
        } else {
            showCommandFailure(error.description);
        }
    }
    if (closeAfterRun_) {
        close();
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
    const qsizetype n = entries.size();
    if (n == 0) {
        return;
    }
    QStringList files;
    for (const QueuedEntry& entry : entries) {
        files << entry.path;
    }
    beginRun();
    txtMsg->setText(QStringLiteral("sending %1 file(s) in a package...").arg(n));
    const UploadOutcome outcome = runUpload(
        files, [this, &entries](qsizetype index) { browser_->markHandedOver(entries.at(index)); });
    switch (outcome) {
        case UploadOutcome::Sent:
            txtMsg->setText(QStringLiteral("Successfully sent %1 file(s).").arg(n));
            break;
        case UploadOutcome::NotSent:
            txtMsg->setText(QStringLiteral("Error sending files."));
            break;
        case UploadOutcome::Cancelled:
            txtMsg->setText(errorDescription(errors::kCancelled));
            stBarPanel1->setText(errorDescription(errors::kCancelled));
            break;
        case UploadOutcome::NotPrepared:
            break;
    }
    endRun();
}

UploadOutcome frmTest::runUpload(const QStringList& files,
                                 const std::function<void(qsizetype)>& handedOver) {
    clsMain& session = *cltMian1;
    // A cancelled run must not leave its files in the list or its package in the folder:
    // the next send would pack them again or trip over the package's name.
    const auto undo = [&session] {
        session.ClearFileSpecs();
        const QString package =
            session.paths().file(session.FileNameToSend() + QStringLiteral(".zip"));
        if (!session.FileNameToSend().isEmpty() && QFile::exists(package)) {
            QFile::remove(package);
        }
        session.ClearTempFiles();
        return UploadOutcome::Cancelled;
    };
    try {
        // Anonymizing a few hundred images takes seconds: the window keeps turning between
        // them, and Cancel is honoured there too.
        EventPump pump(interaction_);
        for (qsizetype i = 0; i < files.size(); ++i) {
            session.AddFileToZip(files.at(i));
            if (handedOver) {
                handedOver(i);
            }
            pump.pumpIfDue();
        }
    } catch (const OperationCancelled&) {
        session.LogDebug(errorDescription(errors::kCancelled));
        return undo();
    }
    if (!session.PrepareFile(QString())) {
        return interaction_.cancelRequested() ? undo() : UploadOutcome::NotPrepared;
    }
    tmr->start();
    sendStartTime_ = roundHalfEven(secondsSinceMidnight());
    const qint32 result = session.SendFile();
    tmr->stop();
    if (result != 0 && interaction_.cancelRequested()) {
        return undo();
    }
    session.ClearTempFiles();
    return result == 0 ? UploadOutcome::Sent : UploadOutcome::NotSent;
}

void frmTest::beginRun() {
    running_ = true;
    interaction_.clearCancel();
    cmdSend->setEnabled(false);
    cmdCancel->setEnabled(true);
}

void frmTest::endRun() {
    tmr->stop();
    running_ = false;
    cmdSend->setEnabled(true);
    cmdCancel->setEnabled(false);
    prgSend1->setValue(0);
}

void frmTest::requestCancel() {
    if (running_) {
        interaction_.requestCancel();
    }
}

void frmTest::showCommandFailure(const QString& description) {
    interaction_.showMessage(description, QString(), MessageIcon::None, MessageButtons::Ok);
}

// --- progress, rate, log ---------------------------------------------------------------------

void frmTest::cltMian1_SendProgress(qint32 done, qint32 total) {
    if (tabMode_ == 1) {
        stBarPanel1->setText(uploadProgressText(done, uploadRate_));
    } else {
        stBarPanel1->setText(downloadProgressText(done, total));
    }
    // A total of 0 would leave the bar without a range.
    prgSend1->setMaximum(std::max(total, 1));
    prgSend1->setValue(std::clamp(done, 0, prgSend1->maximum()));
    interaction_.processEvents();
}

void frmTest::tmr_Timer() {
    if (const std::optional<qint32> rate =
            measuredUploadRate(prgSend1->value(), secondsSinceMidnight(), sendStartTime_)) {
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
        browser_->FillImageTree();
    }
}

void frmTest::cmdClear_Click() {
    if (tabMode_ == 1) {
        browser_->clear();
    } else {
        lv->clear();
    }
}

void frmTest::chkAll_Click() {
    const bool checked = chkAll->isChecked();
    if (tabMode_ == 1) {
        browser_->setAllChecked(checked);
        return;
    }
    // The first entry of the remote list is the way up, never a file to fetch.
    for (int i = 1; i < lv->topLevelItemCount(); ++i) {
        lv->topLevelItem(i)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
}

void frmTest::chkPass_Click() {
    cltMian1->setGeneratePassword(chkPass->isChecked() ? 1 : 0);
}

void frmTest::chkAddCae_Click() {
    cltMian1->setMakeCAEFiles(chkAddCae->isChecked());
}

void frmTest::mnuAppSet_Click() {
    cltMian1->ShowSettings();
    fillTopFields();
    paintLocalAet();
    refreshUploadMode();
    refreshTitle();
}

void frmTest::smnuConf_Click() {
    const QString settingsFile = cltMian1->paths().settingsFile();
    if (!QFile::exists(settingsFile)) {
        cltMian1->WriteSettings();
    }
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(settingsFile))) {
        interaction_.showMessage(QStringLiteral("No program is set up to open ") + settingsFile +
                                     QStringLiteral(". Open it with a text editor."),
                                 QString(), MessageIcon::Exclamation, MessageButtons::Ok);
    }
}

void frmTest::sstabmain_Click(int index) {
    if (index == 0) {
        tabMode_ = 1;
        cmdSend->setText(QStringLiteral("Upload file(s)"));
    } else {
        tabMode_ = 2;
        cmdSend->setText(QStringLiteral("Download file(s)"));
    }
}

// --- closing ----------------------------------------------------------------------------------

void frmTest::cmdClose_Click() {
    browser_->closeDatabase();
    close();
}

void frmTest::closeEvent(QCloseEvent* event) {
    if (running_) {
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
