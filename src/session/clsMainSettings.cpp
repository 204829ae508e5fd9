#include <cstdlib>

#include "session/clsMain.h"
#include "upload/ImageCompression.h"

namespace quillbox {

void clsMain::ShowSettings() {
    SettingsForm form;
    form.ftpAddress = values_.FTPAddress;
    form.ftpPort = values_.FTPPort;
    form.downloadAddress = values_.WWWToDownload;
    form.defaultSubject = values_.MessageSubject;
    form.viewerFolder = settings_.ViewerDBPath;
    form.uploadDirectory = values_.FTPUploadDir;
    form.autoMail = settings_.AutoMail;
    form.includeCae = values_.MakeCAEFiles;
    form.showDownloadInfo = settings_.ShowDownloadInfo;
    form.showAddressBook = settings_.ShowAddressBook;
    form.protectZip = std::abs(settings_.GeneratePassword);
    form.userId = settings_.UserID;
    form.commonPassword = settings_.AutoGeneratePass;
    form.password = values_.UserPass;
    form.debugLog = settings_.Debug;
    form.anonymize = !values_.NotAnonymize;
    form.compressImages =
        imageCompressionNamed(settings_.CompressImages) == ImageCompression::JpegLsLossless;
    form.lockedKeys = store_.site().lockedKeys();

    const std::optional<SettingsForm> edited =
        ui_.editSettings(form, [this](qint32 level) { settings_.Debug = level; });
    if (!edited) {
        return;
    }
    values_.FTPAddress = edited->ftpAddress;
    values_.FTPPort = edited->ftpPort;
    values_.WWWToDownload = edited->downloadAddress;
    values_.MessageSubject = edited->defaultSubject;
    settings_.ViewerDBPath = edited->viewerFolder;
    values_.FTPUploadDir = edited->uploadDirectory;
    settings_.AutoMail = edited->autoMail;
    values_.MakeCAEFiles = edited->includeCae;
    settings_.ShowDownloadInfo = edited->showDownloadInfo;
    settings_.GeneratePassword = edited->protectZip;
    settings_.UserID = edited->userId;
    values_.UserName = edited->userId;
    settings_.AutoGeneratePass = edited->commonPassword;
    values_.UserPass = edited->password;
    settings_.Debug = edited->debugLog;
    settings_.ShowAddressBook = edited->showAddressBook;
    values_.NotAnonymize = !edited->anonymize;
    // A dialog that let a locked value through changes nothing.
    store_.site().restoreLocked(settings_, values_);
    WriteSettings();
    // Stored only once the person changed it, so a settings file without the key keeps
    // meaning "as the anonymizer writes them".
    if (edited->compressImages != form.compressImages) {
        settings_.CompressImages = imageCompressionSetting(
            edited->compressImages ? ImageCompression::JpegLsLossless : ImageCompression::None);
        store_.WriteSetting(QString::fromLatin1(kSettingsSection), QStringLiteral("CompressImages"),
                            settings_.CompressImages);
    }
}

}  // namespace quillbox
