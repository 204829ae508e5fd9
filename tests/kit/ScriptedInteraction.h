#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

#include "core/UserInteraction.h"

namespace quillbox::test {

// The person in front of the screen, scripted: every call is recorded in order, and answers
// are taken from queues the test fills beforehand. An unscripted question gets a neutral
// answer (OK, an empty/cancelled input, the login texts unchanged, an empty recipient).
class ScriptedInteraction : public UserInteraction {
  public:
    enum class Kind {
        Message,
        Input,
        Login,
        Recipient,
        DownloadInfo,
        Mail,
        WaitCursor,
        BurnedIn,
        Blackout
    };
    struct Call {
        Kind kind;
        QString text;  // message text, prompt, download message or mailto URL
        QString title;
        MessageIcon icon = MessageIcon::None;
        MessageButtons buttons = MessageButtons::Ok;
        // the address book shown, login user name and password, or the images asked about
        QStringList list;
        bool flag = false;  // wait cursor on/off
    };

    std::deque<MessageAnswer> messageAnswers;
    std::deque<std::optional<QString>> inputAnswers;
    std::deque<LoginAnswer> loginAnswers;
    std::deque<std::optional<QString>> recipientAnswers;  // nullopt: closed without OK
    std::deque<bool> burnedInAnswers;                     // unscripted: no
    std::deque<bool> blackoutAnswers;                     // unscripted: yes
    // The layouts each approveBlackout showed (its call's list holds their rules).
    std::vector<std::vector<BlackoutPreview>> blackoutShown;
    // Each shown copy that was a file while it was shown (a cancelled send removes it after).
    QStringList blackoutCopiesOnDisk;

    std::vector<Call> calls;
    int eventPumps = 0;
    // The person presses Cancel once this many event pumps have happened (-1: never).
    int cancelAtPump = -1;

    MessageAnswer showMessage(const QString& text, const QString& title, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    LoginAnswer askLogin(const QString& userName, const QString& password) override;
    std::optional<QString> chooseRecipient(const QStringList& addressBook) override;
    bool sendBurnedInAnyway(const QStringList& files) override;
    bool approveBlackout(const std::vector<BlackoutPreview>& layouts) override;
    void showDownloadInfo(const QString& message) override;
    void openMailClient(const QString& mailtoUrl) override;
    void setWaitCursor(bool on) override;
    void processEvents() override;
    bool cancelRequested() const override;

    // The recorded calls of one kind, in order.
    std::vector<Call> callsOf(Kind kind) const;
    std::vector<QString> messageTexts() const;
};

}  // namespace quillbox::test
