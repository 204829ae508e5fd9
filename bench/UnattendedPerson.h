#pragma once

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "core/SessionContext.h"
#include "core/UserInteraction.h"

namespace quillbox::bench {

// Nobody at the screen: boxes go to stderr, questions get their neutral answer, the event
// pump runs Qt's loop as the window's would, and progress events are counted.
class UnattendedPerson : public UserInteraction, public SessionEvents {
  public:
    MessageAnswer showMessage(const QString& text, const QString& title, MessageIcon,
                              MessageButtons) override {
        QTextStream(stderr) << title << ": " << text << '\n';
        return MessageAnswer::Ok;
    }
    std::optional<QString> inputBox(const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    LoginAnswer askLogin(const QString& user, const QString& password) override {
        return {user, password, false};
    }
    std::optional<QString> chooseRecipient(const QStringList&) override { return std::nullopt; }
    void showDownloadInfo(const QString&) override {}
    void openMailClient(const QString&) override {}
    void setWaitCursor(bool) override {}
    void processEvents() override { QCoreApplication::processEvents(); }
    void raiseSendProgress(qint32, qint32) override { ++progressEvents; }
    void raiseZipProgress(qint32, const QString&) override {}

    qint64 progressEvents = 0;
};

}  // namespace quillbox::bench
