/*
 * Writes the error log and the debug log as tab-separated lines under the program's "Logs" folder,
 * and shows the message boxes several operations share. appendLine opens, appends to and closes
 * the file for each line, encoding with toAnsi and ending with CR LF; when the file cannot be
 * opened, the line is dropped. SessionLog reads its debug level and journal choice through
 * callbacks at each call, and its LogError writes the file line before any journal entry. The text
 * builders and Show functions use translated formats of the "SessionLog" context.
 */
#include "core/SessionLog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include "core/SystemJournal.h"
#include "support/AnsiText.h"
#include "support/GeneralDate.h"
#include "support/PrintableText.h"

namespace quillbox {
namespace {

void appendLine(const QString& path, const QString& line) {
    QFile file(path);
    // Append never creates the folder: a deleted "Logs" folder stops logging quietly.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        return;
    }
    // CR LF ends the line on every platform, after the text is converted by toAnsi.
    const QByteArray bytes = toAnsi(line) + "\r\n";
    file.write(bytes);
}

// Taken anew for each line, in local time, in the form formatGeneralDate gives.
QString timeStamp() {
    return formatGeneralDate(QDateTime::currentDateTime());
}

}  // namespace

// Needs only the paths, so SettingsStore can log through it when it has no SessionLog.
void LogError(const ProgramPaths& paths, int number, const QString& description,
              const QString& procedure, qint32 /*extra: never written*/) {
    // Tabs separate the fields and a line is one entry: whatever a description quotes (a
    // name from a package, a server's reply) cannot add a field or a line of its own.
    appendLine(paths.file(QStringLiteral("Logs/Error.log")),
               timeStamp() + u'\t' + QString::number(number) + u'\t' + printableText(description) +
                   u'\t' + printableText(procedure));
}

SessionLog::SessionLog(ProgramPaths paths, std::function<qint32()> debugLevel,
                       std::function<void(const QString&)> raiseDebugMsg)
    : paths_(std::move(paths)),
      debugLevel_(std::move(debugLevel)),
      raiseDebugMsg_(std::move(raiseDebugMsg)) {}

// Writes the file first and then raises the event; without a raiseDebugMsg callback, only the file
// is written.
void SessionLog::LogDebug(const QString& message) const {
    LogDebugOnly(message);
    if (raiseDebugMsg_) {
        raiseDebugMsg_(message);
    }
}

void SessionLog::LogDebugOnly(const QString& message) const {
    // Any nonzero level turns the file on; an empty callback counts as off.
    if (debugLevel_ && debugLevel_() != 0) {
        appendLine(paths_.file(QStringLiteral("Logs/Debug.log")),
                   timeStamp() + u'\t' + printableText(message));
    }
}

void SessionLog::LogError(int number, const QString& description, const QString& procedure,
                          qint32 extra) const {
    quillbox::LogError(paths_, number, description, procedure, extra);
    // Journals only when the callback exists and returns true at this call; without a userId
    // callback, the entry's user ID is empty.
    if (toJournal_ && toJournal_()) {
        sendToSystemJournal(
            JournalEntry{number, description, procedure, userId_ ? userId_() : QString()});
    }
}

// Replaces both callbacks; passing empty ones turns the journal off.
void SessionLog::setJournal(std::function<bool()> toJournal, std::function<QString()> userId) {
    toJournal_ = std::move(toJournal);
    userId_ = std::move(userId);
}

// %1 takes the procedure, %2 the code and %3 the library text: procedure "SendFile" with code 530
// gives "SendFile error code: 530 Message: …".
QString ftpErrorText(int code, const QString& procedure, const QString& libraryText) {
    return QCoreApplication::translate("SessionLog", "%1 error code: %2 Message: %3")
        .arg(procedure, QString::number(code), libraryText);
}

void ShowFTPError(UserInteraction& ui, int code, const QString& procedure,
                  const QString& libraryText) {
    // Titled with kFtpErrorTitle rather than the program title, and shown without an icon.
    ui.showMessage(ftpErrorText(code, procedure, libraryText), QString::fromLatin1(kFtpErrorTitle),
                   MessageIcon::None, MessageButtons::Ok);
}

// Unlike the other boxes here, it carries the critical icon.
void ShowLastResponseInfo(UserInteraction& ui, int errorNumber, const QString& response) {
    ui.showMessage(QCoreApplication::translate("SessionLog", "Error %1: %2")
                       .arg(QString::number(errorNumber), response),
                   QString::fromLatin1(kProgramTitle), MessageIcon::Critical, MessageButtons::Ok);
}

// Always names clsMain as the class, whatever procedure is passed.
QString generalErrorText(int number, const QString& description, const QString& procedure) {
    return QCoreApplication::translate("SessionLog",
                                       "Error %1 (%2) in procedure %3 of Class Module clsMain")
        .arg(QString::number(number), description, procedure);
}

// Shown without an icon, under the program title.
void showGeneralError(UserInteraction& ui, int number, const QString& description,
                      const QString& procedure) {
    ui.showMessage(generalErrorText(number, description, procedure),
                   QString::fromLatin1(kProgramTitle), MessageIcon::None, MessageButtons::Ok);
}

}  // namespace quillbox
