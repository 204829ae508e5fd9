#pragma once

#include <QString>

#include "core/SessionContext.h"

namespace quillbox {

// What the download message is made of. The two labels come from "Message 1" and
// "Message 2" (defaults when empty), the rest from the session.
struct DownloadMessageParts {
    QString message1;
    QString message2;
    QString downloadBase;      // WWWToDownload
    QString recipientDirPath;  // RecipientDirPath
    QString packageName;       // FileNameToSend
    QString password;          // ZipFilePassword
    // The package's entries are AES-256: the message names the programs that open it.
    bool aesPackage = false;
    QString installerAddress;
    QString manualGermanAddress;
    QString manualEnglishAddress;
};

// Reads "Message 1" and "Message 2" from the settings file (at every call) and the values
// of the session.
DownloadMessageParts downloadMessageParts(const SessionContext& context);

// The message as it is shown and copied: line breaks and some spaces written as the escapes
// "%0D%0A" and "%20".
QString FormatDownloadMsg(const DownloadMessageParts& parts);
// The same message with real line breaks (CR LF) and spaces in place of the escapes, for the
// mail body and the terminal. Only the escapes are turned: a password, a file name or an
// address with "%" in it stays as it is. The two labels, written by whoever configures the
// station, may use the escapes themselves and are turned too.
QString downloadMessagePlainText(const DownloadMessageParts& parts);

// mailto: URL that opens the mail client on a new message with this recipient, subject and
// body; each is percent-encoded whole, so "+", "&", "#", "%" and "=" arrive unchanged.
QString mailtoUrl(const QString& recipient, const QString& subject, const QString& body);

}  // namespace quillbox
