#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace quillbox {

enum class MessageIcon { None, Critical, Question, Exclamation, Information };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct LoginAnswer {
    QString userName;
    QString password;
    bool accepted = false;  // which button closed the dialog; callers take the texts either way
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

    // The input box. nullopt when the person cancelled (callers that follow the old rules
    // treat a cancel as the empty text).
    virtual std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                            const QString& defaultText) = 0;

    // The FTP login dialog, filled with the current user name and password.
    virtual LoginAnswer askLogin(const QString& userName, const QString& password) = 0;

    // The address book: shows the known addresses and returns the "Send To" text the person
    // confirmed with OK (possibly one not in the list, possibly empty); nullopt when the
    // dialog was closed without OK.
    virtual std::optional<QString> chooseRecipient(const QStringList& addressBook) = 0;

    // The "Download Info" box with the download message (escapes and all).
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
