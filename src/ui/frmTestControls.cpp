// The main window's controls, placed on a fixed design grid that the resizer scales.
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/SiteLocks.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

// The inner area the positions below are designed for.
constexpr int kDesignWidth = 960;
// The rows below fit inside this 960 by 690 area: the button column runs from x 784 to 952 (784 +
// 168), and the trace pane from y 580 to 682 (580 + 102), each leaving the same 8 pixel margin
// that the left edge has at x 8.
constexpr int kDesignHeight = 690;

// Returns the same pointer with its own static type, so a caller can place a new widget and assign
// it to a typed member in one expression; the geometry is in the parent's coordinates, and the
// name is read as Latin-1.
template <class Widget>
Widget* place(Widget* widget, const char* name, int x, int y, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, width, height);
    return widget;
}

// Right-aligned so that each label's text ends next to the field after it: lblFTP spans x 8 to 44,
// and txtFTP starts 4 pixels later at 48.
QLabel* fieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Adding content to the layout reparents it to the page, which is why buildTabs creates tv and lv
// without a parent; the page itself gets its parent once addTab takes it.
QWidget* tabPage(const char* name, QWidget* content) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(content);
    return page;
}

}  // namespace

// client_ gets the design size before any child is placed, so the fixed positions below match it;
// the window owns it through setCentralWidget. The four builders only place widgets, and
// buildMenus must run after this, because it uses tv, which buildTabs creates.
void frmTest::buildControls() {
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->resize(kDesignWidth, kDesignHeight);
    setCentralWidget(client_);
    buildTopFields(client_);
    buildTabs(client_);
    buildCommandButtons(client_);
    buildProgressArea(client_);

    stBar = statusBar();
    stBar->setObjectName(QStringLiteral("stBar"));
    stBarPanel1 = new QLabel(stBar);
    stBarPanel1->setObjectName(QStringLiteral("stBarPanel1"));
    // Stretch 1 lets the message panel take the width left over, while lblOutcome, as a permanent
    // widget, stays at the right end and is not covered by temporary status messages.
    stBar->addWidget(stBarPanel1, 1);
    lblOutcome = new QLabel(stBar);
    lblOutcome->setObjectName(QStringLiteral("lblOutcome"));
    stBar->addPermanentWidget(lblOutcome);

    tmr = new QTimer(this);
    tmr->setObjectName(QStringLiteral("tmr"));
    // Only the interval is set here, at 500 ms; the timer is neither started nor connected in this
    // code.
    tmr->setInterval(500);
}

void frmTest::buildTopFields(QWidget* c) {
    // Each field starts 4 pixels past its label's right edge: 256 + 40 = 296 gives 300, 372 + 60 =
    // 432 gives 436, and 624 + 78 = 702 gives 706, so the row ends at 866.
    lblFTP = place(fieldLabel(tr("FTP:"), c), "lblFTP", 8, 12, 36, 24);
    txtFTP = place(new QLineEdit(c), "txtFTP", 48, 12, 200, 24);
    lblPort = place(fieldLabel(tr("Port:"), c), "lblPort", 256, 12, 40, 24);
    txtPort = place(new QLineEdit(c), "txtPort", 300, 12, 64, 24);
    lblFTPDir = place(fieldLabel(tr("FTP Dir:"), c), "lblFTPDir", 372, 12, 60, 24);
    txtFTPDir = place(new QLineEdit(c), "txtFTPDir", 436, 12, 180, 24);
    lblLocalAET = place(fieldLabel(tr("Local AET:"), c), "lblLocalAET", 624, 12, 78, 24);
    txtLocalAET = place(new QLineEdit(c), "txtLocalAET", 706, 12, 160, 24);
    txtLocalAET->setAutoFillBackground(true);
}

void frmTest::buildTabs(QWidget* c) {
    tv = new QTreeWidget;
    tv->setObjectName(QStringLiteral("tv"));
    tv->setAlternatingRowColors(true);
    // The first column (names, patients) takes what a wider window gives.
    tv->header()->setStretchLastSection(false);
    // With the last section not stretched, extra width goes only to column 0 and not to the
    // trailing column.
    tv->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lv = new QTreeWidget;
    lv->setObjectName(QStringLiteral("lv"));
    // No root decoration: the remote list is flat, with no expand arrows, and column 2 (Size)
    // keeps its default width after the first two are fixed.
    lv->setRootIsDecorated(false);
    lv->setHeaderLabels({tr("Remote File names/Folders"), tr("Time"), tr("Size")});
    lv->setColumnWidth(0, 420);
    lv->setColumnWidth(1, 160);
    // The palette is a copy of lv's own, so every role except Base and Text keeps its value.
    QPalette dark = lv->palette();
    dark.setColor(QPalette::Base, QColor(32, 36, 44));
    dark.setColor(QPalette::Text, Qt::white);
    lv->setPalette(dark);
    // The tabs end at x 772 and y 446; the button column starts 12 pixels to the right of them,
    // and cmdClose (416 + 30) ends level with their bottom.
    sstabmain = place(new QTabWidget(c), "sstabmain", 8, 46, 764, 400);
    // UPLOADS is tab index 0 and DOWNLOADS is tab index 1, in the order they are added here.
    sstabmain->addTab(tabPage("tabUploads", tv), tr("UPLOADS"));
    sstabmain->addTab(tabPage("tabDownloads", lv), tr("DOWNLOADS"));
}

void frmTest::buildCommandButtons(QWidget* c) {
    // The caption the UPLOADS tab gives it, from the start.
    cmdSend = place(new QPushButton(tr("&Upload file(s)"), c), "cmdSend", 784, 70, 168, 36);
    cmdRefresh = place(new QPushButton(tr("Refresh"), c), "cmdRefresh", 784, 116, 168, 30);
    cmdClear = place(new QPushButton(tr("Clear list"), c), "cmdClear", 784, 152, 168, 30);
    cmdSendToViewer = place(new QPushButton(tr("Manual send to viewer"), c), "cmdSendToViewer", 784,
                            198, 168, 30);
    cmdClose = place(new QPushButton(tr("&Exit"), c), "cmdClose", 784, 416, 168, 30);

    // The check box row at y 454 sits 8 pixels under the tabs' bottom edge at 446.
    chkAll = place(new QCheckBox(tr("Select/Deselect All"), c), "chkAll", 12, 454, 170, 24);
    chkPass = place(new QCheckBox(tr("Use password protection of a zip file"), c), "chkPass", 192,
                    454, 300, 24);
    chkAddCae = place(new QCheckBox(tr("Include CAE files"), c), "chkAddCae", 502, 454, 180, 24);
}

void frmTest::buildProgressArea(QWidget* c) {
    prgSend1 = place(new QProgressBar(c), "prgSend1", 8, 486, 664, 22);
    // Named, for the person and for screen readers: which bar counts what.
    prgSend1->setTextVisible(false);
    prgSend1->setAccessibleName(tr("Transfer progress"));
    prgSend1->setToolTip(tr("Bytes sent or received of the running transfer"));
    // Range 0 to 1 at value 0 shows an empty bar until a run sets its own range.
    prgSend1->setRange(0, 1);
    prgSend1->setValue(0);
    // Not in the window's control table: the person's way to stop a long run (also Esc).
    cmdCancel = place(new QPushButton(tr("Cancel"), c), "cmdCancel", 680, 485, 92, 24);
    cmdCancel->setEnabled(false);
    prgSend = place(new QProgressBar(c), "prgSend", 8, 516, 764, 22);
    prgSend->setTextVisible(true);
    // An empty format makes the bar show no text until a step sets one; downloadCommand puts the
    // extraction text here and empties it again afterwards.
    prgSend->setFormat(QString());
    prgSend->setValue(0);
    prgSend->setAccessibleName(tr("Package progress"));
    prgSend->setToolTip(tr("Files prepared and packed, or packages unpacked"));
    txtMsg = place(new QLineEdit(c), "txtMsg", 8, 546, 764, 26);
    txtMsg->setReadOnly(true);

    cmdDetails = place(new QPushButton(tr("Show deta&ils"), c), "cmdDetails", 784, 546, 168, 26);
    // Checkable, so each press toggles it; cmdDetails_Toggled shows or hides lblInfo to match, and
    // lblInfo starts hidden below.
    cmdDetails->setCheckable(true);
    // The session's trace is for whoever looks into a problem; the outcome line says the rest.
    lblInfo = place(new QPlainTextEdit(c), "lblInfo", 8, 580, 944, 102);
    lblInfo->setReadOnly(true);
    lblInfo->setVisible(false);
    lblInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette log = lblInfo->palette();
    log.setColor(QPalette::Base, Qt::black);
    log.setColor(QPalette::Text, QColor(255, 255, 192));
    lblInfo->setPalette(log);
}

void frmTest::buildMenus() {
    mnuFile = menuBar()->addMenu(tr("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuAddFiles = mnuFile->addAction(tr("&Add files..."));
    mnuAddFiles->setObjectName(QStringLiteral("mnuAddFiles"));
    mnuAddFolder = mnuFile->addAction(tr("Add f&older..."));
    mnuAddFolder->setObjectName(QStringLiteral("mnuAddFolder"));
    mnuFromPacs = mnuFile->addAction(tr("From &PACS..."));
    mnuFromPacs->setObjectName(QStringLiteral("mnuFromPacs"));
    mnuHeaderView = mnuFile->addAction(tr("&Header view..."));
    mnuHeaderView->setObjectName(QStringLiteral("mnuHeaderView"));
    // The same entry on the tree's own menu, where the person picked the image.
    tv->addAction(mnuHeaderView);
    // With ActionsContextMenu, a right-click on tv lists the actions added to it, here the same
    // mnuHeaderView object the File menu holds, so both run the same handler.
    tv->setContextMenuPolicy(Qt::ActionsContextMenu);
    mnuFile->addSeparator();
    mnuExit = mnuFile->addAction(tr("&Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuFile->addSeparator();
    smnuConf = mnuFile->addAction(tr("&Config"));
    smnuConf->setObjectName(QStringLiteral("smnuConf"));
    // Settings is an action placed straight on the menu bar, with no menu under it.
    mnuAppSet = menuBar()->addAction(tr("Se&ttings"));
    mnuAppSet->setObjectName(QStringLiteral("mnuAppSet"));
}

void frmTest::greyLockedTopControls() {
    // Needs cltMian1 set, since it is dereferenced here without a check. The map pairs each locked
    // key with the file that locks it, and greyLockedControls receives it together with the key to
    // widget table.
    const SiteSettings& site = cltMian1->store().site();
    QMap<QString, QString> lockingFiles;
    for (const QString& key : site.lockedKeys()) {
        lockingFiles.insert(key, site.lockingFile(key));
    }
    // Each of these goes into the session at the next send: left editable, it would let the
    // person send past the site's server or without the site's package password.
    const KeyControl controls[] = {
        {"FTPAddress", txtFTP},    {"FTPort", txtPort},         {"FTPUploadDir", txtFTPDir},
        {"GeneratePass", chkPass}, {"MakeCAEFiles", chkAddCae},
    };
    greyLockedControls(lockingFiles, controls);
}

}  // namespace quillbox
