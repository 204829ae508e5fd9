#pragma once

#include <QTextStream>
#include <functional>

#include "core/UserInteraction.h"

namespace quillbox {

// The person at a terminal: messages go to stderr, questions are answered from options given
// up front. Nothing here waits for typing except the password prompt of the front end.
class CliInteraction : public UserInteraction {
  public:
    CliInteraction();

    // Answers for the dialogs, set from the command line.
    void setRecipient(const QString& recipient) { recipient_ = recipient; }
    void setInputAnswer(const QString& answer) { inputAnswer_ = answer; }
    // --send-burned-in: images that may show the patient's identity go into the package.
    void setSendBurnedIn(bool send) { sendBurnedIn_ = send; }
    // Called before a message goes to stderr (a progress line makes room for it).
    void setBeforeMessage(std::function<void()> hook) { beforeMessage_ = std::move(hook); }

    // The last download message and mail URL the session handed over, for printing.
    const QString& downloadInfo() const { return downloadInfo_; }
    const QString& mailtoUrl() const { return mailtoUrl_; }

    MessageAnswer showMessage(const QString& text, const QString& title, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    LoginAnswer askLogin(const QString& userName, const QString& password) override;
    std::optional<QString> chooseRecipient(const QStringList& addressBook) override;
    bool sendBurnedInAnyway(const QStringList& files) override;
    void showDownloadInfo(const QString& message) override;
    void openMailClient(const QString& mailtoUrl) override;
    void setWaitCursor(bool) override {}
    void processEvents() override;
    // True once Ctrl-C (SIGINT) arrived after cancelOnInterrupt().
    bool cancelRequested() const override;

    // From now on Ctrl-C asks the running operation to stop, so it can undo its half-done
    // work; a second Ctrl-C ends the program at once.
    static void cancelOnInterrupt();

  private:
    QTextStream err_;
    std::optional<QString> recipient_;
    std::optional<QString> inputAnswer_;
    bool sendBurnedIn_ = false;
    QString downloadInfo_;
    QString mailtoUrl_;
    std::function<void()> beforeMessage_;
};

}  // namespace quillbox
