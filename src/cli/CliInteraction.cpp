#include "cli/CliInteraction.h"

#include <QCoreApplication>
#include <cstdio>

namespace quillbox {

CliInteraction::CliInteraction() : err_(stderr) {}

MessageAnswer CliInteraction::showMessage(const QString& text, const QString& title, MessageIcon,
                                          MessageButtons buttons) {
    err_ << (title.isEmpty() ? QStringLiteral("Quillbox") : title) << ": " << text << Qt::endl;
    // Nobody can answer: questions take their safe answer.
    switch (buttons) {
        case MessageButtons::Ok:
        case MessageButtons::OkCancel:
            return MessageAnswer::Ok;
        case MessageButtons::YesNo:
        case MessageButtons::YesNoCancel:
            return MessageAnswer::No;
    }
    return MessageAnswer::Ok;
}

std::optional<QString> CliInteraction::inputBox(const QString&, const QString&, const QString&) {
    return inputAnswer_;
}

LoginAnswer CliInteraction::askLogin(const QString& userName, const QString& password) {
    return LoginAnswer{userName, password, true};
}

std::optional<QString> CliInteraction::chooseRecipient(const QStringList&) {
    return recipient_;
}

void CliInteraction::showDownloadInfo(const QString& message) {
    downloadInfo_ = message;
}

void CliInteraction::openMailClient(const QString& mailtoUrl) {
    mailtoUrl_ = mailtoUrl;
}

void CliInteraction::processEvents() {
    QCoreApplication::processEvents();
}

}  // namespace quillbox
