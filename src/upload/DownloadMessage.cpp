/*
 * Builds the message that tells a recipient where to download a package and its password. The
 * message is an ordered list of pieces, each tagged as fixed text, a label from settings, or a
 * percent-encoded line break or space. FormatDownloadMsg joins the pieces unchanged, so escapes
 * stay encoded. downloadMessagePlainText decodes escapes only in labels and escape pieces.
 * downloadMessageParts gathers the inputs from the session, and mailtoUrl percent-encodes a
 * recipient, subject and body into a mailto link.
 */
#include "upload/DownloadMessage.h"

#include "core/TransferChoices.h"

#include <QUrl>
#include <vector>

namespace quillbox {
namespace {

// These stay encoded in FormatDownloadMsg and become a real CRLF and space only through unescape.
const QString kLineBreak = QStringLiteral("%0D%0A");
const QString kSpace = QStringLiteral("%20");
// Info-ZIP's unzip and Python's zipfile, common on receiving stations, refuse AES entries
// with a message that does not say why; the recipient learns it here before trying.
const QString kAesNote = QStringLiteral(
    "The package is encrypted with AES-256: open it with 7-Zip, WinZip, bsdtar, or Windows 11 "
    "where its own zip support reads AES; Info-ZIP unzip and Python's zipfile cannot open it.");

// The kind decides what unescape touches. A Label may hold "%0D%0A" typed into settings and
// becomes a line break in plain text. Text pieces such as the password or addresses are never
// decoded, so a literal "%20" in them survives.
enum class PieceKind { Text, Label, Escape };
struct Piece {
    PieceKind kind;
    QString text;
};

// The message in its fixed order. The slot between the three line breaks and the fourth is
// always empty, so nothing is emitted for it.
std::vector<Piece> pieces(const DownloadMessageParts& p) {
    const auto text = [](const QString& t) { return Piece{PieceKind::Text, t}; };
    const auto label = [](const QString& t) { return Piece{PieceKind::Label, t}; };
    const Piece br{PieceKind::Escape, kLineBreak};
    const Piece sp{PieceKind::Escape, kSpace};
    std::vector<Piece> message = {
        label(p.message1.isEmpty() ? QStringLiteral("File can be downloaded from: ") : p.message1),
        text(QStringLiteral(" ")),
        br,
        text(p.downloadBase),
        text(p.recipientDirPath),
        text(QStringLiteral("/")),
        text(p.packageName),
        text(QStringLiteral(".zip ")),
        br,
        label(p.message2.isEmpty() ? QStringLiteral("The password to unzip the file is:")
                                   : p.message2),
        sp,
        text(p.password),
    };
    // The AES note is added only for AES packages, right after the password on its own line.
    if (p.aesPackage) {
        message.insert(message.end(), {br, text(kAesNote)});
    }
    // Four line breaks leave a gap of empty lines before the installer address.
    const std::vector<Piece> addresses = {
        br,
        br,
        br,
        br,
        text(p.installerAddress),
        br,
        text(QStringLiteral("Manual (German):")),
        sp,
        text(p.manualGermanAddress),
        br,
        text(QStringLiteral("Manual (English):")),
        sp,
        text(p.manualEnglishAddress),
    };
    message.insert(message.end(), addresses.begin(), addresses.end());
    return message;
}

// Line breaks are matched in any letter case, so "%0d%0a" in a label also becomes CRLF.
QString unescape(QString text) {
    return text.replace(kLineBreak, QStringLiteral("\r\n"), Qt::CaseInsensitive)
        .replace(kSpace, QStringLiteral(" "));
}

}  // namespace

DownloadMessageParts downloadMessageParts(const SessionContext& context) {
    const QString section = QString::fromLatin1(kSettingsSection);
    DownloadMessageParts parts;
    parts.message1 = context.store.ReadSetting(section, QStringLiteral("Message 1"));
    parts.message2 = context.store.ReadSetting(section, QStringLiteral("Message 2"));
    parts.downloadBase = context.values.WWWToDownload;
    parts.recipientDirPath = context.settings.RecipientDirPath;
    parts.packageName = context.values.FileNameToSend;
    parts.password = context.values.ZipFilePassword;
    // A package without a password never counts as AES, whatever the cipher setting says.
    parts.aesPackage =
        !parts.password.isEmpty() &&
        packageEncryptionFromSetting(context.values.PackageCipher) == PackageEncryption::Aes256;
    parts.installerAddress = context.settings.ViewerInstallerAddress;
    parts.manualGermanAddress = context.settings.ManualGermanAddress;
    parts.manualEnglishAddress = context.settings.ManualEnglishAddress;
    return parts;
}

QString FormatDownloadMsg(const DownloadMessageParts& parts) {
    QString message;
    // Every piece is appended unchanged, escapes included.
    for (const Piece& piece : pieces(parts)) {
        message += piece.text;
    }
    return message;
}

QString downloadMessagePlainText(const DownloadMessageParts& parts) {
    QString message;
    for (const Piece& piece : pieces(parts)) {
        // For example, a label "Line%0D%0Atwo" comes out on two lines, but a password "a%20b"
        // stays as typed.
        message += piece.kind == PieceKind::Text ? piece.text : unescape(piece.text);
    }
    return message;
}

QString mailtoUrl(const QString& recipient, const QString& subject, const QString& body) {
    // "@" stays readable in the address; everything else outside the unreserved set is
    // encoded, so the query's own "&" and "=" never appear inside a value.
    return QStringLiteral("mailto:") +
           QString::fromLatin1(QUrl::toPercentEncoding(recipient, "@")) +
           QStringLiteral("?subject=") + QString::fromLatin1(QUrl::toPercentEncoding(subject)) +
           QStringLiteral("&body=") + QString::fromLatin1(QUrl::toPercentEncoding(body));
}

}  // namespace quillbox
