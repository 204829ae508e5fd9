/*
 * Implements UserInteraction with modal Qt dialogs parented to the given window. Each method
 * creates its dialog on the stack, runs exec() and maps the outcome to the interface's plain
 * types: MessageAnswer, an optional string, LoginAnswer or a bool. Cancellation is a flag set
 * through requestCancel, and chooseRecipient also sets it when the person backs out. The object
 * keeps the settings dialog's EditCancelled value and the wait-cursor state between calls.
 */
#include "ui/WidgetInteraction.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QUrl>

#include "core/ProgramPaths.h"
#include "core/SessionError.h"
#include "ui/BlackoutPreviewDialog.h"
#include "ui/frmAddressBook.h"
#include "ui/frmAppSettings.h"
#include "ui/frmLogin.h"
#include "ui/frmMessage.h"

namespace quillbox {
namespace {

QString titleOrDefault(const QString& title) {
    return title.isEmpty() ? QString::fromLatin1(kProgramTitle) : title;
}

// Qt names its standard buttons only where its own translations are installed; ours name them
// in the person's language wherever the program runs.
void nameButtons(QMessageBox& box) {
    // QT_TRANSLATE_NOOP only marks the strings for extraction. The translation is looked up at run
    // time in the loop below.
    const std::pair<QMessageBox::StandardButton, const char*> names[] = {
        {QMessageBox::Ok, QT_TRANSLATE_NOOP("WidgetInteraction", "OK")},
        {QMessageBox::Cancel, QT_TRANSLATE_NOOP("WidgetInteraction", "Cancel")},
        {QMessageBox::Yes, QT_TRANSLATE_NOOP("WidgetInteraction", "&Yes")},
        {QMessageBox::No, QT_TRANSLATE_NOOP("WidgetInteraction", "&No")},
    };
    for (const auto& [which, text] : names) {
        // A button the box was not given is null and is skipped, so one table serves every set of
        // buttons.
        if (QAbstractButton* button = box.button(which)) {
            button->setText(QCoreApplication::translate("WidgetInteraction", text));
        }
    }
}

}  // namespace

WidgetInteraction::WidgetInteraction(QWidget* window) : window_(window) {}

MessageAnswer WidgetInteraction::showMessage(const QString& text, const QString& title,
                                             MessageIcon icon, MessageButtons buttons) {
    QMessageBox box(window_);
    box.setWindowTitle(titleOrDefault(title));
    box.setText(text);
    // Exclamation maps to Qt's Warning icon, and the other names match one to one.
    switch (icon) {
        case MessageIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MessageIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
    }
    switch (buttons) {
        case MessageButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageButtons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        case MessageButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case MessageButtons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
    }
    nameButtons(box);
    // Cancel, Yes and No map to their own answers. Ok and any other result fall to the default
    // branch and give Ok.
    switch (box.exec()) {
        case QMessageBox::Cancel:
            return MessageAnswer::Cancel;
        case QMessageBox::Yes:
            return MessageAnswer::Yes;
        case QMessageBox::No:
            return MessageAnswer::No;
        default:
            return MessageAnswer::Ok;
    }
}

std::optional<QString> WidgetInteraction::inputBox(const QString& prompt, const QString& title,
                                                   const QString& defaultText) {
    QInputDialog dialog(window_);
    dialog.setWindowTitle(titleOrDefault(title));
    dialog.setLabelText(prompt);
    dialog.setTextValue(defaultText);
    // Set here for the same reason as in nameButtons: the texts come from this program's
    // translations.
    dialog.setOkButtonText(QCoreApplication::translate("WidgetInteraction", "OK"));
    dialog.setCancelButtonText(QCoreApplication::translate("WidgetInteraction", "Cancel"));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

LoginAnswer WidgetInteraction::askLogin(const QString& userName, const QString& password) {
    // With no callback set, the remembered flag is false. Otherwise the callback is asked again
    // each time the dialog opens.
    frmLogin dialog(userName, password, window_, passwordRemembered_ && passwordRemembered_());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The answer is built even when the dialog is rejected, so the caller still gets what was
    // typed, with accepted set to false.
    return LoginAnswer{dialog.userName(), dialog.password(), accepted, dialog.rememberPassword()};
}

bool WidgetInteraction::sendBurnedInAnyway(const QStringList& files) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillbox"),
                    QCoreApplication::translate(
                        "WidgetInteraction",
                        "%1 image(s) may show the patient's identity in the image. Quillbox does "
                        "not clean pixels.\n\nSend anyway?")
                        .arg(files.size()),
                    QMessageBox::Yes | QMessageBox::No, window_);
    // The list stays in view; the safe answer is the default.
    box.setInformativeText(files.join(u'\n'));
    box.setDefaultButton(QMessageBox::No);
    nameButtons(box);
    // Returns true only for Yes. Any other way of closing the box returns false.
    return box.exec() == QMessageBox::Yes;
}

bool WidgetInteraction::approveBlackout(const std::vector<BlackoutPreview>& layouts) {
    BlackoutPreviewDialog dialog(layouts, window_);
    // Accepted means the person approved the layouts shown.
    return dialog.exec() == QDialog::Accepted;
}

std::optional<QString> WidgetInteraction::chooseRecipient(const QStringList& addressBook) {
    frmAddressBook dialog(addressBook, window_);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Trimmed, so a "Send To" of only spaces counts as empty.
    const QString chosen = dialog.sendTo().trimmed();
    if (!accepted || chosen.isEmpty()) {
        // Esc, the close button, Cancel or an empty "Send To": the person does not want this
        // package to go anywhere now.
        requestCancel();
        return std::nullopt;
    }
    return chosen;
}

std::optional<SettingsForm> WidgetInteraction::editSettings(
    const SettingsForm& filled, const std::function<void(qint32)>& debugLogChanged) {
    // The dialog starts from the EditCancelled value of the previous opening.
    frmAppSettings dialog(settingsEditCancelled_, debugLogChanged, window_);
    dialog.fill(filled);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // Stored before the check, so the value carries over to the next opening even when this edit
    // is dropped.
    settingsEditCancelled_ = dialog.EditCancelled();
    // The window's close button cancels too, whatever EditCancelled says.
    if (!accepted || dialog.EditCancelled()) {
        return std::nullopt;
    }
    // Only a dialog that was accepted and not cancelled yields the edited form.
    return dialog.readBack();
}

void WidgetInteraction::showDownloadInfo(const QString& message) {
    frmMessage dialog(message, window_);
    dialog.exec();
}

void WidgetInteraction::openMailClient(const QString& mailtoUrl) {
    // StrictMode makes a malformed URL invalid. openUrl then fails and the error below is thrown.
    if (!QDesktopServices::openUrl(QUrl(mailtoUrl, QUrl::StrictMode))) {
        // The failure is reported as a file-not-found session error, which callers catch as
        // SessionFailure.
        throw SessionFailure(makeError(
            errors::kFileNotFound,
            errorDetail(QT_TRANSLATE_NOOP("SessionError", "no mail client for mailto: links"))));
    }
}

void WidgetInteraction::setWaitCursor(bool on) {
    // Qt stacks override cursors, so a repeated call with the same value is ignored. This keeps
    // each set paired with exactly one restore.
    if (on == waitCursor_) {
        return;
    }
    waitCursor_ = on;
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void WidgetInteraction::processEvents() {
    // Lets pending events, such as a click on the window's Cancel button, be handled during a long
    // run on this thread.
    QApplication::processEvents();
}

}  // namespace quillbox
