/*
 * Writes a demo station's values into the program's settings file through its own SettingsStore.
 * The stored settings are loaded first, and only the values that are set are laid over them, so
 * every other setting keeps what the file held. The password is checked before anything changes,
 * so a refusal returns with nothing written. The process and object settings are saved together
 * and checked for file errors and refused values. The subject follows as a separate setting in
 * kSettingsSection.
 */
#include "DemoStation.h"

#include <QDir>
#include <stdexcept>

#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"

namespace quillbox::demo {

std::optional<QString> writeStation(const QString& programFolder, const StationValues& values) {
    if (!QDir().mkpath(programFolder)) {
        throw std::runtime_error("cannot create " + programFolder.toStdString());
    }
    const SettingsStore store{ProgramPaths(programFolder)};
    SessionSettings process;
    SessionValues object;
    // Loading first is what lets each empty option keep the stored value.
    store.load(process, object);
    if (values.password) {
        // The check uses the ScrambleKey just loaded, the key the password will be stored with.
        if (std::optional<QString> refusal =
                passwordStoreRefusal(*values.password, process.ScrambleKey)) {
            return refusal;
        }
        object.UserPass = *values.password;
    }
    if (values.userId) {
        process.UserID = *values.userId;
    }
    if (values.ftpAddress) {
        object.FTPAddress = *values.ftpAddress;
    }
    if (values.ftpPort) {
        object.FTPPort = *values.ftpPort;
    }
    if (values.uploadDir) {
        object.FTPUploadDir = *values.uploadDir;
    }
    if (values.downloadAddress) {
        object.WWWToDownload = *values.downloadAddress;
    }
    if (values.viewerFolder) {
        // The folder is stored with the platform's separators whatever form the caller gave.
        process.ViewerDBPath = QDir::toNativeSeparators(*values.viewerFolder);
    }
    if (values.demoChoices) {
        process.GeneratePassword = 1;
        process.AutoGeneratePass = 1;
        process.ShowDownloadInfo = true;
        process.ShowAddressBook = true;
        process.AutoMail = false;
        process.Debug = 1;
        object.NotAnonymize = false;
    }
    const SettingsSaveReport report = store.save(process, object);
    if (report.fileError) {
        throw std::runtime_error("cannot write " + store.file().path().toStdString() + ": " +
                                 report.fileError->description.toStdString());
    }
    // A refused value turns into an exception even though the file itself was written.
    if (!report.refused.empty()) {
        throw std::runtime_error("a value could not be written into " +
                                 store.file().path().toStdString());
    }
    // The subject is written after the save, so a failure here leaves the other values already
    // stored.
    if (values.subject && !store.WriteSetting(QString::fromLatin1(kSettingsSection),
                                              QStringLiteral("Subject"), *values.subject)) {
        throw std::runtime_error("cannot write the subject into " +
                                 store.file().path().toStdString());
    }
    return std::nullopt;
}

}  // namespace quillbox::demo
