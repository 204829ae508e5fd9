/*
 * Carries the session's settings to and from the settings dialog. settingsForm copies the session
 * values and settings into a form, together with the locked keys and the file that locks each one.
 * takeSettingsForm copies an edited form back. Most fields are taken as they are, but a few keys
 * reach the session and the settings file only when the person changed them and the site has not
 * locked them. ShowSettings runs the dialog through the interaction object, takes its result, puts
 * back the site-locked values and then writes the settings file, with special handling of the FTP
 * password and of image compression.
 */
#include <cstdlib>

#include "core/RememberedPassword.h"
#include "session/clsMain.h"
#include "upload/ImageCompression.h"

namespace quillbox {
namespace {

// The keys the dialog shows but the settings file keeps as written by hand, unless the person
// changed them in the dialog.
void writeIfChanged(const SettingsStore& store, const char* key, const QString& before,
                    const QString& after, QString& value) {
    // A locked key is the site's: the dialog greys it, and a save never writes it.
    if (after == before || store.site().isLocked(QString::fromLatin1(key))) {
        // When the value is unchanged or locked, the session keeps the value it loaded, and the
        // file keeps what is written there.
        return;
    }
    value = after;
    // The key is written here, on its own, at the moment the change is taken.
    store.WriteSetting(QStringLiteral("GENERAL"), QString::fromLatin1(key), after);
}

}  // namespace

QString clsMain::rememberedPassword() const {
    return rememberedFtpPassword(store_, settings_.ScrambleKey);
}

SettingsForm clsMain::settingsForm() const {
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
    // The dialog shows only the size of the value, so 1 and -1 both show as 1. Because
    // takeSettingsForm stores protectZip back, an OK turns a stored -1 into 1.
    form.protectZip = std::abs(settings_.GeneratePassword);
    form.userId = settings_.UserID;
    form.commonPassword = settings_.AutoGeneratePass;
    // The password the settings file holds, not one typed at a login for this run only.
    form.password = rememberedPassword();
    form.debugLog = settings_.Debug;
    form.anonymize = !values_.NotAnonymize;
    form.dicom = {settings_.DestinationHost,    settings_.DestinationPort,
                  settings_.DestinationAETitle, settings_.OwnAETitle,
                  settings_.ViewerCommand,      settings_.DicomTimeout};
    form.compressImages =
        imageCompressionNamed(settings_.CompressImages) == ImageCompression::JpegLsLossless;
    form.ftpSecurity = values_.FTPSecurity;
    form.transferRetries = values_.TransferRetries;
    form.deidentificationProfile = settings_.DeidentificationProfile;
    form.deidentificationOptions = settings_.DeidentificationOptions;
    form.burnedInAnnotation = settings_.BurnedInAnnotation;
    form.transferProtocol = values_.TransferProtocol;
    form.loginName = values_.LoginName;
    form.sshKeyFile = values_.SSHKeyFile;
    form.packageCipher = values_.PackageCipher;
    form.lockedKeys = store_.site().lockedKeys();
    for (const QString& key : form.lockedKeys) {
        // Each locked key is paired with the file that locks it, so the dialog can name that file
        // beside the greyed field.
        form.lockingFiles.insert(key, store_.site().lockingFile(key));
    }
    return form;
}

void clsMain::takeSettingsForm(const SettingsForm& edited, const SettingsForm& before) {
    values_.FTPAddress = edited.ftpAddress;
    values_.FTPPort = edited.ftpPort;
    values_.WWWToDownload = edited.downloadAddress;
    values_.MessageSubject = edited.defaultSubject;
    settings_.ViewerDBPath = edited.viewerFolder;
    values_.FTPUploadDir = edited.uploadDirectory;
    settings_.AutoMail = edited.autoMail;
    values_.MakeCAEFiles = edited.includeCae;
    settings_.ShowDownloadInfo = edited.showDownloadInfo;
    settings_.GeneratePassword = edited.protectZip;
    settings_.UserID = edited.userId;
    // The dialog has a single user field, so the user ID also becomes the login user name.
    values_.UserName = edited.userId;
    settings_.AutoGeneratePass = edited.commonPassword;
    // The field starts as the remembered password, so a password typed at login for this run only
    // survives an OK that leaves the field untouched.
    if (edited.password != before.password) {
        values_.UserPass = edited.password;
    }
    settings_.Debug = edited.debugLog;
    settings_.ShowAddressBook = edited.showAddressBook;
    values_.NotAnonymize = !edited.anonymize;
    writeIfChanged(store_, "FTPSecurity", before.ftpSecurity, edited.ftpSecurity,
                   values_.FTPSecurity);
    writeIfChanged(store_, "DeidentificationProfile", before.deidentificationProfile,
                   edited.deidentificationProfile, settings_.DeidentificationProfile);
    writeIfChanged(store_, "DeidentificationOptions", before.deidentificationOptions,
                   edited.deidentificationOptions, settings_.DeidentificationOptions);
    writeIfChanged(store_, "BurnedInAnnotation", before.burnedInAnnotation,
                   edited.burnedInAnnotation, settings_.BurnedInAnnotation);
    writeIfChanged(store_, "TransferProtocol", before.transferProtocol, edited.transferProtocol,
                   values_.TransferProtocol);
    writeIfChanged(store_, "LoginName", before.loginName, edited.loginName, values_.LoginName);
    writeIfChanged(store_, "SSHKeyFile", before.sshKeyFile, edited.sshKeyFile, values_.SSHKeyFile);
    writeIfChanged(store_, "PackageCipher", before.packageCipher, edited.packageCipher,
                   values_.PackageCipher);
    // Follows the same rule as writeIfChanged: only a changed value of an unlocked key reaches the
    // session and the file.
    if (edited.transferRetries != before.transferRetries &&
        !store_.site().isLocked(QStringLiteral("TransferRetries"))) {
        values_.TransferRetries = edited.transferRetries;
        store_.WriteSetting(QStringLiteral("GENERAL"), QStringLiteral("TransferRetries"),
                            edited.transferRetries);
    }
}

void clsMain::ShowSettings(const QString& notice) {
    SettingsForm form = settingsForm();
    form.notice = notice;
    const std::optional<SettingsForm> edited =
        ui_.editSettings(form, [this](qint32 level) { settings_.Debug = level; });
    // On cancel, no other field is taken and nothing is written.
    if (!edited) {
        return;
    }
    // The form as it was shown serves as `before`, which the change-only keys are compared
    // against.
    takeSettingsForm(*edited, form);
    // The DICOM fields are taken only here, so a caller of takeSettingsForm alone leaves them as
    // they were.
    settings_.DestinationHost = edited->dicom.destinationHost;
    settings_.DestinationPort = edited->dicom.destinationPort;
    settings_.DestinationAETitle = edited->dicom.destinationAeTitle;
    settings_.OwnAETitle = edited->dicom.ownAeTitle;
    settings_.ViewerCommand = edited->dicom.viewerCommand;
    settings_.DicomTimeout = edited->dicom.timeoutSeconds;
    // A dialog that let a locked value through changes nothing.
    store_.site().restoreLocked(settings_, values_);
    if (edited->password == form.password) {
        // Untouched: the file keeps the password it holds, and this run the one the person
        // typed at the login without asking to remember it.
        const QString typedForThisRun = values_.UserPass;
        // The remembered password is swapped in just for the write. For example, with nothing
        // remembered and "x" typed at login, the file gets "" and UserPass is then "x" again.
        values_.UserPass = form.password;
        WriteSettings();
        values_.UserPass = typedForThisRun;
    } else {
        WriteSettings();
    }
    // Stored only once the person changed it, so a settings file without the key keeps
    // meaning "as the anonymizer writes them".
    if (edited->compressImages != form.compressImages &&
        !store_.site().isLocked(QStringLiteral("CompressImages"))) {
        // Turning the box on stores the name of lossless JPEG-LS, and turning it off stores the
        // name of no compression.
        settings_.CompressImages = imageCompressionSetting(
            edited->compressImages ? ImageCompression::JpegLsLossless : ImageCompression::None);
        store_.WriteSetting(QString::fromLatin1(kSettingsSection), QStringLiteral("CompressImages"),
                            settings_.CompressImages);
    }
}

}  // namespace quillbox
