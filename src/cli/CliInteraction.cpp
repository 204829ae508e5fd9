/*
 * Answers a session's UserInteraction questions without a person at hand. Messages are written to
 * standard error, and questions get fixed answers or ones set from the command line beforehand.
 * The download message and the mail URL are kept for the caller to print. A SIGINT handler sets a
 * process-wide flag that cancelRequested reports, and processEvents lets Qt's pending events run.
 */
#include "cli/CliInteraction.h"

#include <QCoreApplication>
#include <csignal>

#include "cli/CliText.h"

namespace quillbox {
namespace {

// A signal handler may only set a flag of this type; the event pump reads it.
volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
    interrupted = 1;
    // The second Ctrl-C is not asked twice: it ends the program the ordinary way.
    std::signal(SIGINT, SIG_DFL);
}

}  // namespace

CliInteraction::CliInteraction() : err_(stderr) {}

void CliInteraction::cancelOnInterrupt() {
    std::signal(SIGINT, onInterrupt);
}

bool CliInteraction::cancelRequested() const {
    return interrupted != 0;
}

MessageAnswer CliInteraction::showMessage(const QString& text, const QString& title, MessageIcon,
                                          MessageButtons buttons) {
    if (beforeMessage_) {
        beforeMessage_();
    }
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
    // Reached only for a buttons value outside the four cases above; Ok is then the answer.
    return MessageAnswer::Ok;
}

std::optional<QString> CliInteraction::inputBox(const QString&, const QString&, const QString&) {
    return inputAnswer_;
}

LoginAnswer CliInteraction::askLogin(const QString& userName, const QString& password) {
    // The name and password passed in are handed back as the answer without asking anyone, and
    // rememberOffered is false.
    LoginAnswer answer{userName, password, true};
    answer.rememberOffered = false;
    return answer;
}

std::optional<QString> CliInteraction::chooseRecipient(const QStringList&) {
    return recipient_;
}

// The files are named on standard error either way, so the log shows what was sent or left out;
// the answer is the --send-burned-in setting.
bool CliInteraction::sendBurnedInAnyway(const QStringList& files) {
    if (beforeMessage_) {
        beforeMessage_();
    }
    err_ << (sendBurnedIn_ ? CliText::tr("sending anyway (--send-burned-in): %1")
                           : CliText::tr("left out (--send-burned-in sends them): %1"))
                .arg(files.join(QStringLiteral(", ")))
         << Qt::endl;
    return sendBurnedIn_;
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
