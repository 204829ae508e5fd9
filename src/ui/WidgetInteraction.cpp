#include "ui/WidgetInteraction.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/ProgramPaths.h"
#include "core/SessionError.h"

namespace quillbox {
namespace {

QString titleOrDefault(const QString& title) {
    return title.isEmpty() ? QString::fromLatin1(kProgramTitle) : title;
}

}  // namespace

WidgetInteraction::WidgetInteraction(QWidget* window) : window_(window) {}

MessageAnswer WidgetInteraction::showMessage(const QString& text, const QString& title,
                                             MessageIcon icon, MessageButtons buttons) {
    QMessageBox box(window_);
    box.setWindowTitle(titleOrDefault(title));
    box.setText(text);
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
    bool ok = false;
    const QString answer = QInputDialog::getText(window_, titleOrDefault(title), prompt,
                                                 QLineEdit::Normal, defaultText, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return answer;
}

LoginAnswer WidgetInteraction::askLogin(const QString& userName, const QString& password) {
    QDialog dialog(window_);
    dialog.setWindowTitle(QStringLiteral("FTP Login"));
    auto* form = new QFormLayout(&dialog);
    auto* user = new QLineEdit(userName, &dialog);
    auto* pass = new QLineEdit(password, &dialog);
    pass->setEchoMode(QLineEdit::Password);
    form->addRow(QStringLiteral("User name:"), user);
    form->addRow(QStringLiteral("Password:"), pass);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    return LoginAnswer{user->text(), pass->text(), accepted};
}

std::optional<QString> WidgetInteraction::chooseRecipient(const QStringList& addressBook) {
    QDialog dialog(window_);
    dialog.setWindowTitle(QStringLiteral("Address Book"));
    auto* form = new QFormLayout(&dialog);
    auto* sendTo = new QComboBox(&dialog);
    sendTo->setEditable(true);
    sendTo->addItems(addressBook);
    sendTo->setCurrentText(QString());
    form->addRow(QStringLiteral("Send To:"), sendTo);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), &dialog);
    form->addRow(ok);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return sendTo->currentText();
}

void WidgetInteraction::showDownloadInfo(const QString& message) {
    QDialog dialog(window_);
    dialog.setWindowTitle(QStringLiteral("Download Info"));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(message, &dialog);
    text->setReadOnly(true);
    layout->addWidget(text);
    auto* copy = new QPushButton(QStringLiteral("&Copy to Clipboard"), &dialog);
    auto* ok = new QPushButton(QStringLiteral("&Ok"), &dialog);
    layout->addWidget(copy);
    layout->addWidget(ok);
    QObject::connect(copy, &QPushButton::clicked, &dialog,
                     [text] { QGuiApplication::clipboard()->setText(text->toPlainText()); });
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    dialog.exec();
}

void WidgetInteraction::openMailClient(const QString& mailtoUrl) {
    if (!QDesktopServices::openUrl(QUrl(mailtoUrl, QUrl::StrictMode))) {
        throw SessionFailure(
            makeError(errors::kFileNotFound, QStringLiteral("no mail client for mailto: links")));
    }
}

void WidgetInteraction::setWaitCursor(bool on) {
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
    QApplication::processEvents();
}

}  // namespace quillbox
