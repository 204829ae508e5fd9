#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "core/UserInteraction.h"

namespace quillbox {

// The person in front of the window: real modal dialogs parented to the main window, and the
// window's Cancel button as the cancel request.
class WidgetInteraction : public UserInteraction {
  public:
    explicit WidgetInteraction(QWidget* window = nullptr);

    MessageAnswer showMessage(const QString& text, const QString& title, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    LoginAnswer askLogin(const QString& userName, const QString& password) override;
    std::optional<QString> chooseRecipient(const QStringList& addressBook) override;
    bool sendBurnedInAnyway(const QStringList& files) override;
    bool approveBlackout(const std::vector<BlackoutPreview>& layouts) override;
    std::optional<SettingsForm> editSettings(
        const SettingsForm& filled, const std::function<void(qint32)>& debugLogChanged) override;
    void showDownloadInfo(const QString& message) override;
    void openMailClient(const QString& mailtoUrl) override;
    void setWaitCursor(bool on) override;
    void processEvents() override;
    bool cancelRequested() const override { return cancelRequested_; }

    // The window's Cancel button and Esc; cleared before each run.
    void requestCancel() { cancelRequested_ = true; }
    void clearCancel() { cancelRequested_ = false; }

    // Whether the settings file holds a password, asked each time the login dialog opens.
    void setPasswordRemembered(std::function<bool()> remembered) {
        passwordRemembered_ = std::move(remembered);
    }

    // The settings dialog's EditCancelled, kept from one opening to the next.
    bool settingsEditCancelled() const { return settingsEditCancelled_; }

  private:
    QPointer<QWidget> window_;
    bool waitCursor_ = false;
    bool cancelRequested_ = false;
    bool settingsEditCancelled_ = false;
    std::function<bool()> passwordRemembered_;
};

}  // namespace quillbox
