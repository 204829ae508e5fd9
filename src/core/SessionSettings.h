#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <optional>
#include <vector>

#include "core/SessionError.h"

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

    // "Basic": anonymized copies follow the Basic de-identification profile of the DICOM
    // standard, UIDs replaced consistently. Empty: the program's own rules.
    QString DeidentificationProfile;
    // The Basic profile's options, by name, comma-separated (for example
    // "RetainLongitudinalFullDates,RetainPatientCharacteristics"); empty: none.
    QString DeidentificationOptions;
    // "Refuse" (default): images that may show the patient's identity in their pixels are
    // left out unless the person lets them go; "Send": they are sent without asking.
    // "Clean": such images are copied with the boxes of the black-out rule that fits them
    // blacked out, and refused when no rule fits.
    QString BurnedInAnnotation = QStringLiteral("Refuse");
    // The black-out rules' file (absolute, or relative to the program folder); empty:
    // "Blackout.txt" in the program folder. A site file may name one for every station.
    QString BlackoutRules;

    // Error-log lines go to the system journal too (or syslog), for an administrator who
    // collects them from many stations.
    bool LogToJournal = false;

    // Section [DICOM]: where received images go. With DestinationHost set they go to that
    // DICOM node and no viewer program is started; otherwise to the viewer folder's receiver.
    // ViewerCommand (a program with its arguments, split like a command line, never run
    // through a shell) is started before sending in place of "Viewer.exe".
    QString DestinationHost;
    qint32 DestinationPort = 104;
    QString DestinationAETitle;
    QString OwnAETitle = QStringLiteral("Quillbox");
    QString ViewerCommand;
    // Seconds allowed for connecting, for the association and for every answer.
    qint32 DicomTimeout = 30;

    // Section [PACS]: the archive studies are found in and retrieved from ("Retrieve": Auto,
    // Get or Move). This station answers as OwnAETitle and, for C-MOVE and its inbox, listens
    // on OwnPort of [DICOM].
    QString PacsHost;
    qint32 PacsPort = 104;
    QString PacsAETitle;
    QString PacsRetrieve = QStringLiteral("Auto");
    qint32 OwnPort = 11112;
    // The inbox ([DICOM]): calling nodes let in ("AE@host,AE@host"; empty: nobody), and the
    // address each study is sent to once no image came for StudyQuietSeconds (empty: kept).
    QString AcceptFrom;
    QString AutoSendTo;
    qint32 StudyQuietSeconds = 30;

    // "JPEG-LS": anonymized copies of uncompressed images are written in JPEG-LS Lossless,
    // about half the bytes deflate leaves. "None": as the anonymizer wrote them.
    QString CompressImages = QStringLiteral("None");
    // Characters of a generated package password; see generatedPasswordLength().
    qint32 GeneratedPasswordLength = 6;

    // The one process-wide instance. Tests reset it with `processWide() = {}`.
    static SessionSettings& processWide();
};

// A chosen file the package being built leaves out on purpose, and why (for the person).
struct LeftOutFile {
    QString path;
    QString reason;
    // The image may show the patient's identity in its pixels; the person may still let it go.
    bool burnedIn = false;
};

// A chosen image whose burned-in text was blacked out in its copy, by which rule, and where:
// the boxes in the copy's pixels, for the person to look at before anything is sent.
struct CleanedFile {
    QString path;
    QString copy;
    QString rule;
    int rows = 0;
    int columns = 0;
    QList<QRect> boxes;
};

// The per-session-object values of the settings file and of the session itself.
struct SessionValues {
    QString FTPAddress;
    qint32 FTPPort = 0;
    QString FTPUploadDir;
    // "FTPSecurity" and "TransferRetries": read from the settings file, never written back.
    QString FTPSecurity = QStringLiteral("None");
    qint32 TransferRetries = 3;
    // Package cipher and transport ("PackageCipher": ZipCrypto or AES256; "TransferProtocol":
    // FTP or SFTP), the account name on the server when it is not the User ID ("LoginName";
    // the User ID still names the folders), and the SSH private key to log in with
    // ("SSHKeyFile"; empty: the password, or an agent when one runs).
    QString PackageCipher = QStringLiteral("ZipCrypto");
    QString TransferProtocol = QStringLiteral("FTP");
    QString LoginName;
    QString SSHKeyFile;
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
    // The files the package being built leaves out; a new send starts the list anew.
    std::vector<LeftOutFile> LeftOutFiles;
    // The images of that package whose burned-in text was blacked out.
    std::vector<CleanedFile> CleanedFiles;
    // Why the first chosen image of the package list could not be copied anonymized (its
    // entry stays empty): the package's failure names this cause, a full disk say, not only
    // that an image is missing.
    std::optional<SessionError> FailedCopyError;
};

}  // namespace quillbox
