#pragma once

#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/ProgramPaths.h"
#include "ui/ImageBrowser.h"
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

namespace quillbox {

class clsMain;

// How the engine's part of an upload ended.
enum class UploadOutcome { Sent, NotSent, NotPrepared, Cancelled };

// The main window: the session's connection fields, the UPLOADS tree and the DOWNLOADS list,
// the one action button of the selected side, progress, status and the session's log. It
// owns the session object for its whole life and is the person's only view of the program.
class frmTest : public QMainWindow {
    Q_OBJECT
  public:
    // Creates the session over the program folder and records the layout for resizing.
    explicit frmTest(const QString& programFolder = defaultProgramFolder(),
                     QWidget* parent = nullptr);
    ~frmTest() override;

    // The session object; null once the window was closed.
    clsMain* session() const { return cltMian1.get(); }
    WidgetInteraction& interaction() { return interaction_; }
    ImageBrowser& browser() { return *browser_; }

    // 1 while UPLOADS is selected, 2 while DOWNLOADS is.
    int TabMode() const { return tabMode_; }
    // 1 with a viewer folder set (the viewer's catalogue), 2 without (plain files).
    int UploadMode() const { return uploadMode_; }
    // Whether an upload is running (the send button is disabled, Cancel enabled).
    bool isRunning() const { return running_; }
    // The text of the status bar's first panel.
    QString statusText() const;

    // Runs whenever the window becomes the program's active window: refreshes the fields
    // from the session, the column layout, the mode and the title, and opens the viewer's
    // catalogue if it is not open yet (filling the tree when that succeeds).
    void Form_Activate();
    // Replaces the tree with the files of a folder (start-up with a folder on the command
    // line); `sDir` ends with a separator.
    void ReadDir(const QString& sDir);

    // The engine's part of the upload command: hands every file to the session, builds the
    // package, sends it and removes the companion files. `handedOver` is called with the
    // index of each file once the session has it. This is the one place to replace by the
    // session's send workflow.
    UploadOutcome runUpload(const QStringList& files,
                            const std::function<void(qsizetype)>& handedOver);

  protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildControls();
    void buildMenus();
    void connectControls();

    void fillTopFields();
    void paintLocalAet();
    void refreshUploadMode();
    void refreshTitle();
    void Form_Resize();

    void cmdSend_Click();
    void uploadCommand();
    void cmdRefresh_Click();
    void cmdClear_Click();
    void cmdClose_Click();
    void chkAll_Click();
    void chkPass_Click();
    void chkAddCae_Click();
    void mnuAppSet_Click();
    void smnuConf_Click();
    void sstabmain_Click(int index);
    void tmr_Timer();
    void cltMian1_DebugMsg(const QString& sMsg);
    void cltMian1_SendProgress(qint32 done, qint32 total);
    void requestCancel();
    void beginRun();
    void endRun();
    void showCommandFailure(const QString& description);

    // The person first, then the session that talks to it.
    WidgetInteraction interaction_;
    std::unique_ptr<clsMain> cltMian1;
    clsResizer resizer_;
    std::unique_ptr<ImageBrowser> browser_;

    int tabMode_ = 1;
    int uploadMode_ = 2;
    double sendStartTime_ = 0;
    qint32 uploadRate_ = 0;
    bool running_ = false;
    bool closeAfterRun_ = false;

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
    QTimer* tmr = nullptr;
    QMenu* mnuFile = nullptr;
    QAction* mnuExit = nullptr;
    QAction* smnuConf = nullptr;
    QAction* mnuAppSet = nullptr;
};

}  // namespace quillbox
