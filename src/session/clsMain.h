#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "archive/clsZip.h"
#include "core/EventPump.h"
#include "core/ProgramPaths.h"
#include "core/SessionContext.h"
#include "core/SessionLog.h"
#include "core/SessionSettings.h"
#include "core/SettingsStore.h"
#include "core/UserInteraction.h"
#include "download/DownloadState.h"
#include "platform/DicomToolkitLog.h"
#include "session/KeyringPasswordKeeper.h"
#include "upload/DicomAnonymizer.h"
#include "viewer/ViewerSender.h"

namespace quillbox {

// The session object: the engine behind the window and the command-line front end. It owns
// the session's values, folders, settings file and logs, runs the upload and download
// operations, and reports to its front end through three signals. Create it on the thread
// that runs the front end; every operation and signal stays on that thread.
class clsMain : public QObject, private SessionEvents {
    Q_OBJECT
    // Write-only values (NotAnonymize, SilentOperation, AutoGeneratePass, ShowAddressBook)
    // have setters only: Qt properties need a READ accessor.
    Q_PROPERTY(QString FTPAddress READ FTPAddress WRITE setFTPAddress)
    Q_PROPERTY(qint32 FTPPort READ FTPPort WRITE setFTPPort)
    Q_PROPERTY(QString FTPUploadDir READ FTPUploadDir WRITE setFTPUploadDir)
    Q_PROPERTY(QString WWWToDownload READ WWWToDownload WRITE setWWWToDownload)
    Q_PROPERTY(QString MessageSubject READ MessageSubject WRITE setMessageSubject)
    Q_PROPERTY(QString UserName READ UserName WRITE setUserName)
    Q_PROPERTY(QString UserPass READ UserPass WRITE setUserPass)
    Q_PROPERTY(bool MakeCAEFiles READ MakeCAEFiles WRITE setMakeCAEFiles)
    Q_PROPERTY(bool Online READ Online)
    Q_PROPERTY(QString FileNameToSend READ FileNameToSend)
    Q_PROPERTY(QString ZipFilePassword READ ZipFilePassword)
    Q_PROPERTY(QString UserID READ UserID WRITE setUserID)
    Q_PROPERTY(QString Receipient READ Receipient WRITE setReceipient)
    Q_PROPERTY(QString ViewerDBPath READ ViewerDBPath WRITE setViewerDBPath)
    Q_PROPERTY(QString LocalAET READ LocalAET WRITE setLocalAET)
    Q_PROPERTY(qint32 GeneratePassword READ GeneratePassword WRITE setGeneratePassword)
    Q_PROPERTY(bool ShowDownlodInfo READ ShowDownlodInfo WRITE setShowDownlodInfo)

  public:
    // Runs the session start: libraries, working folders, "Temp" emptied, settings loaded,
    // online state measured. `settings` is the process-wide group (shared with dialogs).
    explicit clsMain(UserInteraction& ui, const QString& programFolder = defaultProgramFolder(),
                     SessionSettings& settings = SessionSettings::processWide(),
                     QObject* parent = nullptr);
    ~clsMain() override;

    clsMain(const clsMain&) = delete;
    clsMain& operator=(const clsMain&) = delete;

    // --- plain properties --------------------------------------------------------------
    QString FTPAddress() const { return values_.FTPAddress; }
    void setFTPAddress(const QString& v) { values_.FTPAddress = v; }
    qint32 FTPPort() const { return values_.FTPPort; }
    void setFTPPort(qint32 v) { values_.FTPPort = v; }
    QString FTPUploadDir() const { return values_.FTPUploadDir; }
    void setFTPUploadDir(const QString& v) { values_.FTPUploadDir = v; }
    QString WWWToDownload() const { return values_.WWWToDownload; }
    void setWWWToDownload(const QString& v) { values_.WWWToDownload = v; }
    QString MessageSubject() const { return values_.MessageSubject; }
    void setMessageSubject(const QString& v) { values_.MessageSubject = v; }
    QString UserName() const { return values_.UserName; }
    void setUserName(const QString& v) { values_.UserName = v; }
    QString UserPass() const { return values_.UserPass; }
    void setUserPass(const QString& v) { values_.UserPass = v; }
    bool MakeCAEFiles() const { return values_.MakeCAEFiles; }
    void setMakeCAEFiles(bool v) { values_.MakeCAEFiles = v; }
    void setNotAnonymize(bool v) { values_.NotAnonymize = v; }
    // Silent operation is part of the session's interface for programs that drive it
    // unattended; neither front end turns it on.
    void setSilentOperation(bool v) { values_.SilentOperation = v; }
    bool Online() const { return values_.Online; }
    QString FileNameToSend() const { return values_.FileNameToSend; }
    QString ZipFilePassword() const { return values_.ZipFilePassword; }

    QString UserID() const { return settings_.UserID; }
    void setUserID(const QString& v) { settings_.UserID = v; }
    QString Receipient() const { return settings_.Receipient; }
    void setReceipient(const QString& v) { settings_.Receipient = v; }
    QString ViewerDBPath() const { return settings_.ViewerDBPath; }
    void setViewerDBPath(const QString& v) { settings_.ViewerDBPath = v; }
    QString LocalAET() const { return settings_.LocalAET; }
    void setLocalAET(const QString& v) { settings_.LocalAET = v; }
    qint32 GeneratePassword() const { return settings_.GeneratePassword; }
    void setGeneratePassword(qint32 v) { settings_.GeneratePassword = v; }
    // Part of the session's interface (the window's settings dialog sets it through the
    // settings form instead).
    void setAutoGeneratePass(qint32 v) { settings_.AutoGeneratePass = v; }
    bool ShowDownlodInfo() const { return settings_.ShowDownloadInfo; }
    void setShowDownlodInfo(bool v) { settings_.ShowDownloadInfo = v; }
    void setShowAddressBook(bool v) { settings_.ShowAddressBook = v; }

    // --- settings -------------------------------------------------------------------------
    // Writes the saved keys of the settings file, in their order, from the current values.
    void WriteSettings();
    // The settings dialog through the person: filled from the session, and on OK read back
    // into it and written to the settings file. "Write debug log" acts at once, even when
    // the dialog is then cancelled. `notice` is a line shown above the fields. FTPSecurity,
    // TransferRetries and DeidentificationProfile are written only when they were changed.
    void ShowSettings(const QString& notice = QString());
    // The remembered FTP password ("Remember my password"): the keyring's, else the settings
    // file's unscrambled; empty when none is stored.
    QString rememberedPassword() const;

    // --- package builder ------------------------------------------------------------------
    // Adds one file to the package list (its anonymized copy unless NotAnonymize, and its
    // ".cae" companion when MakeCAEFiles); returns 0. A chosen file that is missing (named
    // in the error) or a companion that cannot be written throws SessionFailure to the caller.
    qint32 AddFileToZip(const QString& sPath, QString* sFilename = nullptr);
    // Packs the list into the package FileNameToSend + ".zip" with ZipFilePassword; false
    // after a failed zip run or after the general error box.
    bool PrepareFile(const QString& sFileSpec = QString());
    void ClearFileSpecs();
    void ClearTempFiles();
    // The package list as the zip writer holds it, for front ends and tests.
    QStringList packageList() const;
    // The anonymized copy of a DICOM file in "Temp", or "" after a logged and shown failure.
    // Public for the front ends' anonymize command; the package builder calls it too.
    QString AnonymizeImage(const QString& sPath);
    // AnonymizeImage over many files, using every processor; outcomes in the order given (the
    // copy's path, or why there is none), failures reported in that order as AnonymizeImage
    // reports them.
    std::vector<AnonymizeOutcome> AnonymizeImages(const QStringList& sources);

    // --- FTP upload and download message --------------------------------------------------
    // Uploads the package of the last PrepareFile and tells the receiver; 0 when the package
    // was sent, -1 otherwise (the reason was shown in a box).
    qint32 SendFile();
    // Composes the download message (escapes and all) and keeps it as the last message.
    QString FormatDownloadMsg();
    // The last composed download message; empty before the first.
    const QString& lastDownloadMessage() const { return lastDownloadMessage_; }
    // The download message with real line breaks and spaces, for a terminal or a mail body.
    QString downloadMessageText();
    static QString UserIDToDirName(const QString& id);

    // --- download side --------------------------------------------------------------------
    // Appends the listing text of the user's server directory (or of the folder sDirectory
    // below it) to sRetVal: "name$time$size$new" entries joined by "|". False when the
    // listing failed (logged); the window does not look at it.
    bool GetFTPDirectoryContents(QString& sRetVal, const QString& sDirectory);
    // Fetches the download list into "Downloads"; returns the number of files fetched.
    qint32 GetFiles();
    // GetFiles for silent operation (paths from the login folder, no progress): part of the
    // session's interface for unattended callers; neither front end calls it.
    qint32 GetFilesSilent();
    // Fetches one server file (relative to the login directory) into a local file; true when
    // it arrived. Part of the session's interface; neither front end calls it.
    bool CopyURLToFile_1(const QString& remoteFile, const QString& localFile, qint64 size);
    // Downloads any ftp/http/https URL into a file with byte progress; always 0.
    qint32 CopyURLToFile(const QString& URL, const QString& FileName, qint32 lSize);
    // The chosen files as "path$time$size" entries joined by "|"; assigning rebuilds the
    // download list, reading returns the text as set. False when an entry was bad (logged
    // under "FilesToGet"; the list then holds the records before it).
    QString FilesToGet() const { return values_.FilesToGet; }
    bool setFilesToGet(const QString& text);
    const DownloadList& downloadList() const { return download_.list; }
    // Unpacks the download list's packages; 1 when every one unpacked cleanly, else 0.
    qint32 ExtractFiles();
    // ExtractFiles into one folder, on the same loop: part of the session's interface for
    // silent operation; neither front end calls it.
    qint32 ExtractFilesSilent(const QString& sDir);
    // The folders the last extraction filled, or the one folder of a manual send.
    const QStringList& UnpackedFolders() const { return download_.unpackedFolders; }
    QString FolderForManualSend() const { return values_.FolderForManualSend; }
    void setFolderForManualSend(const QString& folder);
    // Starts the viewer and sends the images of UnpackedFolders to it; always 0.
    qint32 SendToViewer();
    // SendToViewer, answering how the run went.
    ViewerSendReport sendUnpackedToViewer();

    // --- access for front ends and tests ---------------------------------------------------
    const ProgramPaths& paths() const { return paths_; }
    const SessionValues& values() const { return values_; }
    // Starts a new package's list of files left out (LeftOutFiles).
    void forgetLeftOutFiles() {
        values_.LeftOutFiles.clear();
        values_.CleanedFiles.clear();
    }
    // The one question of a send about images left out for what their pixels may show.
    void AddConfirmedImages();
    // The one look of a send at the layouts whose burned-in text is blacked out.
    void ApproveCleanedImages();
    SessionSettings& settings() { return settings_; }
    const SettingsStore& store() const { return store_; }
    // Puts the values the site file locks back as loaded, whatever a front end set since;
    // each workflow calls it before it uses the settings.
    void holdSiteLocks() { store_.site().restoreLocked(settings_, values_); }
    // The settings dialog's values from the session, and back (`before`: what was shown).
    SettingsForm settingsForm() const;
    void takeSettingsForm(const SettingsForm& edited, const SettingsForm& before);
    // The person this session reaches; workflows look at its cancel request.
    UserInteraction& interaction() { return ui_; }
    // What the pipelines get of this session; the workflows run their boundaries with it.
    SessionContext context();
    // Debug log line plus DebugMsg, as every status message of the session.
    void LogDebug(const QString& message) const { log_.LogDebug(message); }

  signals:
    void SendProgress(qint32 current, qint32 total);
    // While GetFiles moves a file: its bytes so far and its listed size (0 when not known).
    void FetchProgress(qint64 received, qint64 expected);
    void ZipProgress(qint32 count, const QString& message);
    void DebugMsg(const QString& message);

  private:
    void raiseSendProgress(qint32 current, qint32 total) override;
    void raiseZipProgress(qint32 count, const QString& message) override;
    void m_Zip_PasswordRequest(QString& sPassword, qint32 lMaxPasswordLength, bool bConfirm,
                               bool& bCancel);
    void m_Zip_Progress(qint32 lCount, const QString& sMsg);

    UserInteraction& ui_;
    ProgramPaths paths_;
    // Handed to the store, so declared before it.
    KeyringPasswordKeeper passwordKeeper_;
    SessionSettings& settings_;
    SessionValues values_;
    SettingsStore store_;
    SessionLog log_;
    // The DICOM toolkit's own messages go into our logs, never to a terminal; declared after
    // the log it writes to, so it ends first.
    DicomToolkitLogRoute toolkitLog_;
    DownloadState download_;
    // Created at session start, kept for the session's life; its list is the package list.
    std::unique_ptr<clsZip> m_Zip;
    EventPump zipPump_;
    QString lastDownloadMessage_;  // upload: the download message composed last
};

}  // namespace quillbox
