#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <memory>

#include "core/ProgramPaths.h"
#include "core/SessionSettings.h"
#include "ui/FreeFiles.h"
#include "ui/ImageBrowser.h"
#include "ui/RemoteList.h"
#include "ui/WidgetInteraction.h"
#include "ui/clsResizer.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillbox {

class clsMain;
struct SendResult;
struct DownloadReport;

// What the window is running, if anything. Only one run at a time: the session's operations
// serve the window's events while they work, and a second run started from there would mix
// its state with the first.
enum class WindowRun { None, Upload, Download, Listing, ViewerSend, HeaderView };

// The main window: the session's connection fields, the UPLOADS tree and the DOWNLOADS list,
// the one action button of the selected side, progress, status and the session's log. It
// owns the session object for its whole life and is the person's only view of the program.
class frmTest : public QMainWindow {
    Q_OBJECT
  public:
    // Creates the session over the program folder and records the layout for resizing.
    // `settings` is the group the session and its dialogs share (one per station).
    explicit frmTest(const QString& programFolder = defaultProgramFolder(),
                     SessionSettings& settings = SessionSettings::processWide(),
                     QWidget* parent = nullptr);
    ~frmTest() override;

    // The session object; null once the window was closed.
    clsMain* session() const { return cltMian1.get(); }
    WidgetInteraction& interaction() { return interaction_; }
    ImageBrowser& browser() { return *browser_; }
    RemoteList& remoteList() { return *remoteList_; }

    // 1 while UPLOADS is selected, 2 while DOWNLOADS is.
    int TabMode() const { return tabMode_; }
    // 1 with a viewer folder set (the viewer's catalogue), 2 without (plain files).
    int UploadMode() const { return uploadMode_; }
    // What runs now; Cancel (and Esc) is enabled while anything does, the send button is
    // disabled while an upload does.
    WindowRun running() const { return run_; }
    bool isRunning() const { return run_ != WindowRun::None; }
    // The text of the status bar's first panel.
    QString statusText() const;
    // The outcome of the last run as the status bar says it at its end; empty while a run
    // goes on and before the first.
    QString outcomeText() const;

    // Runs whenever the window becomes the program's active window: fills the top fields
    // from the session the first time (later, what the person typed stays), refreshes the
    // column layout, the mode and the title, and opens the viewer's catalogue if it is not
    // open yet (filling the tree when that succeeds).
    void Form_Activate();
    // Replaces the tree with the files directly in a folder (start-up with a folder on the
    // command line); `sDir` ends with a separator. Refresh reads the folder again.
    void ReadDir(const QString& sDir);
    // At a first start: opens the settings dialog with a line naming what is missing when
    // no FTP server or no User ID is set. False (nothing shown) when both are.
    bool askForMissingSettings();

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    // The parts of the design grid, top to bottom (frmTestControls.cpp).
    void buildTopFields(QWidget* c);
    void buildTabs(QWidget* c);
    void buildCommandButtons(QWidget* c);
    void buildProgressArea(QWidget* c);
    void buildMenus();
    void connectControls();

    void fillTopFields();
    // Greys the fields and boxes whose settings the site file locks, naming the file.
    void greyLockedTopControls();
    void paintLocalAet();
    void refreshUploadMode();
    void refreshTitle();
    void Form_Resize();

    void cmdSend_Click();
    // The send button's command on the side shown; throws what the window itself refuses.
    void sendCommand();
    void uploadCommand();
    // Only what reached the server stays red.
    void takeBackMarks(const QList<QueuedEntry>& entries, const SendResult& result);
    // The outcome line (frmTestOutcome.cpp).
    void showOutcome(const QString& text, bool failed);
    QString uploadOutcome(const SendResult& result) const;
    QString downloadOutcome(const DownloadReport& report) const;
    QString nothingCheckedText() const;
    QString errorLogName() const;
    void cmdDetails_Toggled(bool shown);
    void downloadCommand();
    void cmdRefresh_Click();
    void lv_DblClick(QTreeWidgetItem* item);
    void showRemoteFolder(const QString& folder, const QString& opened);
    void cmdSendToViewer_Click();
    void cmdClear_Click();
    void cmdClose_Click();
    void chkAll_Click();
    void chkPass_Click();
    void chkAddCae_Click();
    void mnuAppSet_Click();
    // The UPLOADS list without a viewer (frmTestFiles.cpp).
    bool acceptsFreeFiles() const;
    void addFreeSources(const QList<FreeSource>& sources);
    void showFreeFiles();
    void refreshFreeFiles();
    void clearFreeFiles();
    void mnuAddFiles_Click();
    void mnuAddFolder_Click();
    void mnuFromPacs_Click();  // ui/PacsSource.cpp
    // The selected image before and after anonymization (frmTestHeaders.cpp).
    void mnuHeaderView_Click();
    // A drag over the tree or a drop on it; true when handled.
    bool treeDropEvent(QEvent* event);
    void openSettings(const QString& notice);
    void smnuConf_Click();
    void sstabmain_Click(int index);
    void tmr_Timer();
    void cltMian1_DebugMsg(const QString& sMsg);
    void cltMian1_SendProgress(qint32 done, qint32 total);
    void cltMian1_ZipProgress(qint32 count, const QString& message);
    // Bytes, rate and time left of the file that arrives, and the bar.
    void cltMian1_FetchProgress(qint64 received, qint64 expected);
    // The second bar while a package is made: `format` with %v of %m files.
    void showPackStep(const QString& format, qint32 done);
    void requestCancel();
    // True, with the person told why, while a run goes on: commands that would start a
    // second run are refused.
    bool refusedWhileRunning();
    // False (refused as above) while another run goes on.
    bool beginRun(WindowRun run);
    // What the last run left in the status bar, the result line and the bars.
    void clearLastRun();
    void endRun();
    // Closes the window when the person asked to while the run that just ended went on.
    void closeIfAsked();

    // The person first, then the session that talks to it.
    WidgetInteraction interaction_;
    std::unique_ptr<clsMain> cltMian1;
    clsResizer resizer_;
    std::unique_ptr<ImageBrowser> browser_;
    std::unique_ptr<RemoteList> remoteList_;

    int tabMode_ = 1;
    int uploadMode_ = 2;
    // Runs from the transfer's first progress report, which said `bytesAtClockStart_`.
    QElapsedTimer uploadClock_;
    qint64 bytesAtClockStart_ = 0;
    qint32 uploadRate_ = 0;
    WindowRun run_ = WindowRun::None;
    bool closeAfterRun_ = false;
    bool topFieldsFilled_ = false;
    FreeFileList freeFiles_;
    qint32 packTotal_ = 0;
    qint32 packed_ = 0;
    QElapsedTimer sinceFetchStart_;
    qint64 lastReceived_ = 0;

    // Controls, named as the window's objects.
    QWidget* client_ = nullptr;
    QLabel* lblFTP = nullptr;
    QLineEdit* txtFTP = nullptr;
    QLabel* lblPort = nullptr;
    QLineEdit* txtPort = nullptr;
    QLabel* lblFTPDir = nullptr;
    QLineEdit* txtFTPDir = nullptr;
    QLabel* lblLocalAET = nullptr;
    QLineEdit* txtLocalAET = nullptr;
    QTabWidget* sstabmain = nullptr;
    QTreeWidget* tv = nullptr;
    QTreeWidget* lv = nullptr;
    QCheckBox* chkAll = nullptr;
    QCheckBox* chkPass = nullptr;
    QCheckBox* chkAddCae = nullptr;
    QPushButton* cmdSend = nullptr;
    QPushButton* cmdRefresh = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdSendToViewer = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdCancel = nullptr;
    QProgressBar* prgSend1 = nullptr;
    QProgressBar* prgSend = nullptr;
    QPlainTextEdit* lblInfo = nullptr;
    QLineEdit* txtMsg = nullptr;
    QStatusBar* stBar = nullptr;
    QLabel* stBarPanel1 = nullptr;
    QLabel* lblOutcome = nullptr;
    QPushButton* cmdDetails = nullptr;
    QTimer* tmr = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuAddFiles = nullptr;
    QAction* mnuAddFolder = nullptr;
    QAction* mnuFromPacs = nullptr;
    QAction* mnuHeaderView = nullptr;
    QAction* mnuExit = nullptr;
    QAction* smnuConf = nullptr;
    QAction* mnuAppSet = nullptr;
};

}  // namespace quillbox
