#pragma once

#include <QString>

namespace quillbox {

// The process-wide settings values, shared by the session object and the dialogs that edit
// them. They outlive a session object only as far as WriteSettings stores them.
struct SessionSettings {
    QString UserID;
    QString Receipient;
    QString RecipientDirPath;
    QString ViewerDBPath;
    QString LocalAET;
    qint32 GeneratePassword = 0;
    qint32 AutoGeneratePass = 0;
    bool ShowDownloadInfo = false;
    bool AutoMail = false;
    bool ShowAddressBook = false;
    qint32 Debug = 0;

    // Values that used to be built into the program. They are read from the settings file
    // when present, keep these defaults otherwise, and are never written back.
    QString ScrambleKey = QStringLiteral("#korp583");
    QString CommonPassword = QStringLiteral("mervoxal");
    QString ViewerDBUser = QStringLiteral("admin");
    QString ViewerDBPassword = QStringLiteral("kelvo");

    // The maker's addresses at the end of the download message (viewer installer, German
    // and English manual). Read from the settings file, empty until configured, never written.
    QString ViewerInstallerAddress;
    QString ManualGermanAddress;
    QString ManualEnglishAddress;

    // Anonymized copies carry Study and Series Instance UIDs as 20 hexadecimal characters,
    // for receiving stations that group images by UIDs of that form. Off: valid "2.25." UIDs.
    bool LegacyHexUIDs = false;

    // "Basic": anonymized copies follow the whole Basic de-identification profile of the DICOM
    // standard, dates kept and UIDs replaced consistently. Empty: the program's own rules.
    QString DeidentificationProfile;

    // "JPEG-LS": anonymized copies of uncompressed images are written in JPEG-LS Lossless,
    // about half the bytes deflate leaves. "None": as the anonymizer wrote them.
    QString CompressImages = QStringLiteral("None");

    // The one process-wide instance. Tests reset it with `processWide() = {}`.
    static SessionSettings& processWide();
};

// The per-session-object values of the settings file and of the session itself.
struct SessionValues {
    QString FTPAddress;
    qint32 FTPPort = 0;
    QString FTPUploadDir;
    // "FTPSecurity" and "TransferRetries": read from the settings file, never written back.
    QString FTPSecurity = QStringLiteral("None");
    qint32 TransferRetries = 3;
    QString WWWToDownload;
    QString MessageSubject;
    QString UserName;
    QString UserPass;
    bool MakeCAEFiles = false;
    bool NotAnonymize = false;
    bool SilentOperation = false;
    bool Online = false;
    QString FileNameToSend;
    QString ZipFilePassword;
    QString ReceivePassword;  // password for opening received packages
    QString FilesToGet;
    QString FolderForManualSend;
};

}  // namespace quillbox
