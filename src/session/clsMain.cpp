#include "session/clsMain.h"

#include "download/DirectoryListing.h"
#include "download/Extraction.h"
#include "download/FileRetrieval.h"
#include "platform/NetworkState.h"
#include "session/SessionStart.h"
#include "support/Digest.h"
#include "upload/DicomAnonymizer.h"
#include "upload/DownloadMessage.h"
#include "upload/FtpUpload.h"
#include "viewer/ViewerSender.h"

namespace quillbox {

clsMain::clsMain(UserInteraction& ui, const QString& programFolder, SessionSettings& settings,
                 QObject* parent)
    : QObject(parent),
      ui_(ui),
      paths_(programFolder),
      settings_(settings),
      store_(paths_),
      log_(
          paths_, [this] { return settings_.Debug; },
          [this](const QString& message) { emit DebugMsg(message); }) {
    // Every step of the start is on its own: a failure in one never stops the next.
    InstallLibraries(GetSystemDir(), paths_.root());
    PrepareWorkingFolders(paths_.root());
    store_.load(settings_, values_);
    values_.Online = isOnline();
}

clsMain::~clsMain() = default;

void clsMain::WriteSettings() {
    store_.save(settings_, values_);
}

// --- download side ---------------------------------------------------------------------------

bool clsMain::GetFTPDirectoryContents(QString& sRetVal, const QString& sDirectory) {
    return quillbox::GetFTPDirectoryContents(context(), sRetVal, sDirectory);
}

qint32 clsMain::GetFiles() {
    return FileRetrieval(context(), download_).GetFiles();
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

void clsMain::setFilesToGet(const QString& text) {
    values_.FilesToGet = text;
    if (const std::optional<SessionError> error = fillDownloadList(download_.list, text)) {
        log_.LogError(error->number, error->description, QStringLiteral("FilesToGet"));
    }
}

qint32 clsMain::ExtractFiles() {
    return Extraction(context(), download_).ExtractFiles();
}

qint32 clsMain::ExtractFilesSilent(const QString& sDir) {
    return Extraction(context(), download_).ExtractFilesSilent(sDir);
}

void clsMain::setFolderForManualSend(const QString& folder) {
    values_.FolderForManualSend = folder;
    download_.unpackedFolders = QStringList{folder};
}

qint32 clsMain::SendToViewer() {
    return quillbox::SendToViewer(context(), download_.unpackedFolders);
}

QString clsMain::AnonymizeImage(const QString& sPath) {
    SessionContext session = context();
    return quillbox::AnonymizeImage(session, sPath);
}

void clsMain::raiseSendProgress(qint32 current, qint32 total) {
    emit SendProgress(current, total);
}

void clsMain::raiseZipProgress(qint32 count, const QString& message) {
    emit ZipProgress(count, message);
}

qint32 clsMain::SendFile() {
    FtpUpload::Hooks hooks;
    hooks.lastDownloadMessage = &lastDownloadMessage_;
    return FtpUpload(context(), std::move(hooks)).SendFile();
}

QString clsMain::FormatDownloadMsg() {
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
    return SessionContext{paths_, settings_, values_, store_, log_, ui_, *this};
}

}  // namespace quillbox
