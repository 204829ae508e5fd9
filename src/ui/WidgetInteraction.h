#pragma once

#include <QPointer>
#include <QWidget>

#include "core/UserInteraction.h"

namespace quillbox {

// The person in front of the window: real modal dialogs parented to the main window.
class WidgetInteraction : public UserInteraction {
  public:
    explicit WidgetInteraction(QWidget* window = nullptr);

    MessageAnswer showMessage(const QString& text, const QString& title, MessageIcon icon,
                              MessageButtons buttons) override;
    std::optional<QString> inputBox(const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
    LoginAnswer askLogin(const QString& userName, const QString& password) override;
    std::optional<QString> chooseRecipient(const QStringList& addressBook) override;
    void showDownloadInfo(const QString& message) override;
    void openMailClient(const QString& mailtoUrl) override;
    void setWaitCursor(bool on) override;
    void processEvents() override;

  private:
    QPointer<QWidget> window_;
    bool waitCursor_ = false;
};

}  // namespace quillbox
