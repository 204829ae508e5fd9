/*
 * A session object that owns the program paths, settings store, log, password keeper and zip
 * object, and runs the start steps in its constructor. Most public methods build a short-lived
 * helper for each call (PackageBuilder, FileRetrieval, Extraction, FtpUpload) over the shared
 * session state. That state is the zip object's package list, the download state and the session
 * values, reached through context(). Progress from zipping, fetching and sending comes back as Qt
 * signals.
 */
#include "session/clsMain.h"

#include "core/EventPump.h"
#include "download/DirectoryListing.h"
#include "download/Extraction.h"
#include "download/FileRetrieval.h"
#include "platform/NetworkState.h"
#include "platform/SystemFolder.h"
#include "session/SessionStart.h"
#include "session/SiteWarning.h"
#include "support/Digest.h"
#include "upload/AnonymizeQueue.h"
#include "upload/DicomAnonymizer.h"
#include "upload/DownloadMessage.h"
#include "upload/FtpUpload.h"
#include "upload/PackageBuilder.h"
#include "viewer/ViewerSender.h"

namespace quillbox {

clsMain::clsMain(UserInteraction& ui, const QString& programFolder, SessionSettings& settings,
                 QObject* parent)
    : QObject(parent),
      ui_(ui),
      paths_(programFolder),
      passwordKeeper_(paths_.root()),
      settings_(settings),
      // The store logs through log_, made just after it and used only once both are made.
      store_(paths_, &log_),
      log_(
          paths_, [this] { return settings_.Debug; },
          [this](const QString& message) { emit DebugMsg(message); }),
      toolkitLog_([this](const ToolkitLogLine& line) {
          // Lines from the DICOM toolkit go into the same session log, tagged with their source.
          logToolkitLine(log_, line, QStringLiteral("DICOM toolkit"));
      }),
      zipPump_(ui) {
    // The journal switch and user ID are read through lambdas each time the log writes, so later
    // changes to settings_ take effect without rewiring.
    log_.setJournal([this] { return settings_.LogToJournal; }, [this] { return settings_.UserID; });
    // Every step of the start is on its own: a failure in one never stops the next.
    InstallLibraries(GetSystemDir(), paths_.root());
    PrepareWorkingFolders(paths_.root());
    TellUnwritableFolders(ui_, paths_.root());
    // The zip object is created only after the folder steps, and its event callbacks are set right
    // away, before anything can be packed.
    m_Zip = std::make_unique<clsZip>(&ui_);
    m_Zip->events.PasswordRequest = [this](QString& sPassword, qint32 lMaxPasswordLength,
                                           bool bConfirm, bool& bCancel) {
        m_Zip_PasswordRequest(sPassword, lMaxPasswordLength, bConfirm, bCancel);
    };
    m_Zip->events.Progress = [this](qint32 lCount, const QString& sMsg) {
        m_Zip_Progress(lCount, sMsg);
    };
    // The keeper is handed to the store before load and before any save, so both see it.
    store_.setPasswordKeeper(&passwordKeeper_);
    store_.load(settings_, values_);
    // The keyring's password before the file's: a station whose file still holds a scrambled
    // one (saved where no keyring ran) uses that until the next save moves it.
    if (const std::optional<QString> kept = passwordKeeper_.recall(); kept && !kept->isEmpty()) {
        values_.UserPass = *kept;
    }
    TellRefusedSiteFiles(ui_, store_.site());
    // The online flag is taken once, when the session is built.
    values_.Online = isOnline();
}

clsMain::~clsMain() = default;

void clsMain::WriteSettings() {
    // Kept in the desktop's keyring where one runs; the settings file then holds no copy,
    // scrambled or not. Without a keyring the file keeps it scrambled, as it always did.
    SessionValues stored = values_;
    // An empty password also clears any copy in the keyring. `stored` is a copy, so clearing its
    // password after a successful keep leaves values_ holding the password for the rest of the
    // run.
    if (values_.UserPass.isEmpty()) {
        passwordKeeper_.forget();
    } else if (passwordKeeper_.keep(values_.UserPass)) {
        stored.UserPass.clear();
    }
    store_.save(settings_, stored, ui_);
}

// --- download side ---------------------------------------------------------------------------

bool clsMain::GetFTPDirectoryContents(QString& sRetVal, const QString& sDirectory) {
    return quillbox::GetFTPDirectoryContents(context(), sRetVal, sDirectory);
}

// A new FileRetrieval is built for each call over download_, and its byte counts are forwarded as
// FetchProgress; GetFilesSilent passes no progress callback.
qint32 clsMain::GetFiles() {
    return FileRetrieval(
               context(), download_,
               [this](qint64 received, qint64 expected) { emit FetchProgress(received, expected); })
        .GetFiles();
}

qint32 clsMain::GetFilesSilent() {
    return FileRetrieval(context(), download_).GetFilesSilent();
}

bool clsMain::CopyURLToFile_1(const QString& remoteFile, const QString& localFile, qint64 size) {
    return FileRetrieval(context(), download_).CopyURLToFile_1(remoteFile, localFile, size);
}

qint32 clsMain::CopyURLToFile(const QString& URL, const QString& FileName, qint32 lSize) {
    return quillbox::CopyURLToFile(context(), URL, FileName, lSize);
}

// The text is parsed into download_.list, the list that the retrieval calls then fetch.
bool clsMain::setFilesToGet(const QString& text) {
    return assignFilesToGet(context(), download_.list, text);
}

qint32 clsMain::ExtractFiles() {
    return Extraction(context(), download_).ExtractFiles();
}

qint32 clsMain::ExtractFilesSilent(const QString& sDir) {
    return Extraction(context(), download_).ExtractFilesSilent(sDir);
}

void clsMain::setFolderForManualSend(const QString& folder) {
    values_.FolderForManualSend = folder;
    // The unpacked-folder list is replaced by this folder alone, so SendToViewer and
    // sendUnpackedToViewer then deliver only this folder.
    download_.unpackedFolders = QStringList{folder};
}

qint32 clsMain::SendToViewer() {
    return quillbox::SendToViewer(context(), download_.unpackedFolders);
}

ViewerSendReport clsMain::sendUnpackedToViewer() {
    return sendImagesToViewer(context(), download_.unpackedFolders);
}

qint32 clsMain::AddFileToZip(const QString& sPath, QString* sFilename) {
    // Each builder is temporary; the package list itself lives in m_Zip, so successive calls
    // through different builders all work on the same list.
    return PackageBuilder(context(), *m_Zip).AddFileToZip(sPath, sFilename);
}

bool clsMain::PrepareFile(const QString& sFileSpec) {
    return PackageBuilder(context(), *m_Zip).PrepareFile(sFileSpec);
}

void clsMain::AddConfirmedImages() {
    PackageBuilder(context(), *m_Zip).AddConfirmedImages();
}

void clsMain::ApproveCleanedImages() {
    PackageBuilder(context(), *m_Zip).ApproveCleanedImages();
}

void clsMain::ClearFileSpecs() {
    PackageBuilder(context(), *m_Zip).ClearFileSpecs();
}

void clsMain::ClearTempFiles() {
    PackageBuilder(context(), *m_Zip).ClearTempFiles();
}

QStringList clsMain::packageList() const {
    QStringList list;
    // FileSpec is indexed from 1 to FileSpecCount inclusive, and the list keeps that order.
    for (qint32 i = 1; i <= m_Zip->FileSpecCount(); ++i) {
        list << m_Zip->FileSpec(i);
    }
    return list;
}

void clsMain::m_Zip_PasswordRequest(QString& sPassword, qint32 /*lMaxPasswordLength*/,
                                    bool /*bConfirm*/, bool& /*bCancel*/) {
    // The zip's password request is always answered with the session's ZipFilePassword; the length
    // limit, confirm and cancel arguments are ignored.
    sPassword = values_.ZipFilePassword;
}

void clsMain::m_Zip_Progress(qint32 lCount, const QString& sMsg) {
    emit ZipProgress(lCount, sMsg);
    log_.LogDebug(sMsg);
    // Serving pending events here keeps the window responsive during long zip runs, at the pump's
    // own pace.
    zipPump_.pumpIfDue();
}

QString clsMain::AnonymizeImage(const QString& sPath) {
    SessionContext session = context();
    return quillbox::AnonymizeImage(session, sPath);
}

std::vector<AnonymizeOutcome> clsMain::AnonymizeImages(const QStringList& sources) {
    SessionContext session = context();
    AnonymizeOptions options = anonymizeOptions(session);
    // Copies made side by side follow the package's rule: one copy per image, the first
    // chosen file keeps it.
    options.claims = std::make_shared<CopyClaims>();
    AnonymizeQueue queue;
    std::vector<size_t> tickets;
    // Every source is submitted before any result is taken, so work can proceed in the queue. Each
    // claimTicket is its source's position in the list, which the shared claims use to let the
    // earlier file win.
    for (const QString& source : sources) {
        options.claimTicket = tickets.size();
        tickets.push_back(queue.submit(source, options));
    }
    EventPump pump(ui_);
    std::vector<AnonymizeOutcome> outcomes;
    // Results are taken in submission order, so outcomes line up index by index with `sources`,
    // and each outcome is reported as soon as it arrives.
    for (size_t ticket : tickets) {
        outcomes.push_back(queue.take(ticket, [&pump] { pump.pumpIfDue(); }));
        reportAnonymizeOutcome(session, outcomes.back());
    }
    return outcomes;
}

void clsMain::raiseSendProgress(qint32 current, qint32 total) {
    emit SendProgress(current, total);
}

void clsMain::raiseZipProgress(qint32 count, const QString& message) {
    emit ZipProgress(count, message);
}

qint32 clsMain::SendFile() {
    FtpUpload::Hooks hooks;
    // The upload clears the package list through this hook, and it reads the download message that
    // FormatDownloadMsg last stored.
    hooks.clearPackageList = [this] { ClearFileSpecs(); };
    hooks.lastDownloadMessage = &lastDownloadMessage_;
    return FtpUpload(context(), std::move(hooks)).SendFile();
}

QString clsMain::FormatDownloadMsg() {
    // The formatted text is kept in lastDownloadMessage_ as well as returned, because SendFile's
    // hook reads it from there.
    lastDownloadMessage_ = quillbox::FormatDownloadMsg(downloadMessageParts(context()));
    return lastDownloadMessage_;
}

QString clsMain::downloadMessageText() {
    return downloadMessagePlainText(downloadMessageParts(context()));
}

QString clsMain::UserIDToDirName(const QString& id) {
    return quillbox::UserIDToDirName(id);
}

SessionContext clsMain::context() {
    // The context is rebuilt on every call from the session's members, so every helper sees the
    // same paths, settings, values, store, log, interaction and session.
    return SessionContext{paths_, settings_, values_, store_, log_, ui_, *this};
}

}  // namespace quillbox
