#pragma once

#include <QList>
#include <QMap>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace quillbox {

enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

// One layout of image whose burned-in text is blacked out: the rule, one copy to show with
// the boxes in its pixels, and how many chosen images have that layout.
struct BlackoutPreview {
    QString rule;
    QString copy;
    int rows = 0;
    int columns = 0;
    QList<QRect> boxes;
    int images = 0;
};

struct LoginAnswer {
    QString userName;
    QString password;
    bool accepted = false;  // which button closed the dialog; callers take the texts either way
    // "Remember my password": only looked at when `accepted`. The session then stores the
    // password scrambled, or removes a stored one when this is false.
    bool rememberPassword = false;
    // False where no person was offered that choice (the command line): a stored password is
    // then neither replaced nor removed, whatever `rememberPassword` says.
    bool rememberOffered = true;
};

// What the settings dialog shows, one member per control, and what it hands back on OK.
// The session fills it from its values and reads it back; the dialog only converts texts
// (the port) and keeps its check boxes consistent with each other.
// The settings dialog's [DICOM] group: where received images go.
struct DicomSettingsForm {
    QString destinationHost;
    qint32 destinationPort = 104;  // 0 when the field holds no port
    QString destinationAeTitle;
    QString ownAeTitle;
    QString viewerCommand;
    qint32 timeoutSeconds = 30;  // "Timeout (seconds)": connecting, association, each answer
};

struct SettingsForm {
    QString ftpAddress;             // "FTP Server IP"
    qint32 ftpPort = 0;             // "FTP Server port"
    QString downloadAddress;        // "Download path"
    QString defaultSubject;         // "Default subject"
    QString viewerFolder;           // "Corvamax path"
    QString uploadDirectory;        // "Upload directory"
    bool autoMail = false;          // "Auto open mail client"
    bool includeCae = false;        // "Include CAE file"
    bool showDownloadInfo = false;  // "Show download info"
    bool showAddressBook = false;   // "Show address book"
    qint32 protectZip = 0;          // "Password protect zip files": 0 or 1 (any other: ticked)
    QString userId;                 // "User ID"
    qint32 commonPassword = 0;      // "Use common password": 0 or 1 (any other: ticked)
    QString password;               // "Password"
    qint32 debugLog = 0;            // "Write debug log": 0 or 1 (any other: ticked)
    bool anonymize = false;         // "Anonymize images"
    DicomSettingsForm dicom;
    bool compressImages = false;  // "Compress images (lossless JPEG-LS)"
    // Read from the settings file and written back only when the person changed them, so that
    // a value set by hand stays as it was written.
    QString ftpSecurity;              // "Security": None, Explicit, ExplicitTrustOnFirstUse
    qint32 transferRetries = 3;       // "Transfer retries"
    QString deidentificationProfile;  // "De-identification profile": empty or Basic
    QString deidentificationOptions;  // "Profile options": names, comma-separated
    QString burnedInAnnotation;       // "Burned-in annotation": Refuse, Clean or Send
    QString transferProtocol;         // "Protocol": FTP or SFTP
    QString loginName;                // "Login name": empty means the User ID
    QString sshKeyFile;               // "SSH key file": empty means password or agent
    QString packageCipher;            // "Package cipher": ZipCrypto or AES256
    // One line above the fields (what a first start must fill in); empty: none.
    QString notice;
    // Settings keys the site file locks: shown, not editable.
    QStringList lockedKeys;
    // The same keys, each with the site file that locks it (for telling the person where).
    QMap<QString, QString> lockingFiles;
};

// The only way the session reaches the person in front of the screen. The window implements
// it with dialogs, the command-line front end with options and stderr, tests with scripted
// answers. Every call happens on the session's thread and blocks until answered.
class UserInteraction {
  public:
    virtual ~UserInteraction() = default;

    // An empty title means the program's default title.
    virtual MessageAnswer showMessage(const QString& text, const QString& title, MessageIcon icon,
                                      MessageButtons buttons) = 0;

    // The input box. nullopt when the person cancelled (most callers treat a cancel as the
    // empty text).
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;

    // The FTP login dialog, filled with the current user name and password.
    virtual LoginAnswer askLogin(const QString& userName, const QString& password) = 0;

    // The address book: shows the known addresses and returns the "Send To" text the person
    // confirmed with OK (possibly one not in the list, possibly empty); nullopt when the
    // dialog was closed without OK.
    virtual std::optional<QString> chooseRecipient(const QStringList& addressBook) = 0;

    // The settings dialog, filled with `filled`. Returns the edited values when the person
    // pressed OK, nullopt when the dialog was cancelled or closed. `debugLogChanged` is called
    // with 0 or 1 at every change of "Write debug log" while the dialog is open (also by the
    // fill); that change takes effect at once and is not undone by a cancel. A front end that
    // cannot show the dialog cancels it.
    virtual std::optional<SettingsForm> editSettings(
        const SettingsForm& filled, const std::function<void(qint32)>& debugLogChanged) {
        (void)filled;
        (void)debugLogChanged;
        return std::nullopt;
    }

    // Images that may show the patient's identity in their pixels were left out of the
    // package being built (`files`, full paths). True lets them go into it anyway. Asked at
    // most once per send; a front end that cannot ask refuses.
    virtual bool sendBurnedInAnyway(const QStringList& files) {
        (void)files;
        return false;
    }

    // The layouts whose burned-in text is blacked out in the package being built, one copy
    // of each with its boxes, shown before anything is sent. True lets the package be built;
    // false cancels it. Asked at most once per send; a front end that shows no images (the
    // terminal, which names each image's rule instead) lets it go.
    virtual bool approveBlackout(const std::vector<BlackoutPreview>& layouts) {
        (void)layouts;
        return true;
    }

    // The "Download Info" box with the download message as the person reads it: real line
    // breaks and spaces, no escapes.
    virtual void showDownloadInfo(const QString& message) = 0;

    // Hands a prepared message to the person's mail client as a mailto: URL. Throws
    // SessionFailure when no mail client could be opened (the caller's error path shows it).
    virtual void openMailClient(const QString& mailtoUrl) = 0;

    virtual void setWaitCursor(bool on) = 0;

    // Lets the window handle its pending events once.
    virtual void processEvents() = 0;

    // True once the person asked to stop the running operation (a Cancel button, Esc). Long
    // operations look at it each time they let the window handle its events (EventPump) and
    // stop there; the front end clears its request before it starts the next operation.
    virtual bool cancelRequested() const { return false; }
};

// Shows the wait cursor for the life of the scope, also when the operation leaves by an
// exception.
class WaitCursor {
  public:
    explicit WaitCursor(UserInteraction& ui) : ui_(ui) { ui_.setWaitCursor(true); }
    ~WaitCursor() { ui_.setWaitCursor(false); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    UserInteraction& ui_;
};

}  // namespace quillbox
