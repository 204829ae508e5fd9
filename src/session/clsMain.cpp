#include "session/clsMain.h"

#include "platform/NetworkState.h"
#include "session/SessionStart.h"
#include "support/Digest.h"
#include "upload/DownloadMessage.h"
#include "upload/FtpUpload.h"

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
