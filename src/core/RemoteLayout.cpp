/*
 * Turns the session's FTP values into a login, and runs the login dialog. sessionLogin reads the
 * transport first, because the default port depends on it. It then parses the port and the
 * security through strict setting parsers, which throw SessionFailure rather than fall back. Both
 * dialog paths hand the answer to takeLoginAnswer, which writes the account into whichever field
 * accountOf picks before it touches the remembered password.
 */
#include "core/RemoteLayout.h"

#include <QCoreApplication>
#include <algorithm>

#include "core/RememberedPassword.h"
#include "core/SessionError.h"
#include "core/SettingsStore.h"

namespace quillbox {

QString UserIDToDirName(const QString& id) {
    QString name = id;
    name.replace(u'.', u'_');
    name.replace(QStringLiteral("@"), QStringLiteral("_AT_"));
    name.replace(u'+', u'_');
    name.replace(u',', u'_');
    name.replace(u'\'', u'_');
    return name;
}

quint16 ftpPortFromSetting(qint32 setting) {
    // Zero is caught before the range test, which would otherwise refuse it; negative values and
    // anything from 65536 up throw.
    if (setting == 0) {
        return 21;
    }
    if (setting < 1 || setting > 65535) {
        throw SessionFailure(makeError(
            errors::kOverflow,
            errorDetail(
                QT_TRANSLATE_NOOP("SessionError",
                                  "the FTP port %1 is not between 1 and 65535 (0 means 21)"),
                {QString::number(setting)})));
    }
    return quint16(setting);
}

FtpSecurity ftpSecurityFromSetting(const QString& setting) {
    const QString value = setting.trimmed();
    const auto is = [&](const char* name) {
        return value.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
    };
    // Matching is done on the trimmed text, so " explicit " means Explicit, and a blank value
    // counts as None.
    if (value.isEmpty() || is("None")) {
        return FtpSecurity::None;
    }
    if (is("Explicit")) {
        return FtpSecurity::Explicit;
    }
    if (is("ExplicitTrustOnFirstUse")) {
        return FtpSecurity::ExplicitTrustOnFirstUse;
    }
    throw SessionFailure(makeError(
        errors::kInvalidProcedureCall,
        errorDetail(QT_TRANSLATE_NOOP("SessionError", "the setting %1=%2 is not one of %3"),
                    {QStringLiteral("FTPSecurity"), value,
                     QStringLiteral("None, Explicit, ExplicitTrustOnFirstUse")})));
}

QString userServerDirectory(const SessionContext& context) {
    return context.values.FTPUploadDir + u'/' + UserIDToDirName(context.settings.UserID);
}

QString accountName(const SessionValues& values) {
    return values.LoginName.isEmpty() ? values.UserName : values.LoginName;
}

FtpLogin sessionLogin(const SessionContext& context) {
    FtpLogin login;
    login.host = context.values.FTPAddress;
    login.transport = transportFromSetting(context.values.TransferProtocol);
    const bool sftp = login.transport == Transport::Sftp;
    // Over SFTP a port of 0 becomes 22 here, before ftpPortFromSetting could make it 21; any other
    // value still goes through the range check.
    login.port = sftp && context.values.FTPPort == 0 ? quint16(22)
                                                     : ftpPortFromSetting(context.values.FTPPort);
    login.user = accountName(context.values);
    login.password = context.values.UserPass;
    login.keyFile = context.values.SSHKeyFile;
    login.security = ftpSecurityFromSetting(context.values.FTPSecurity);
    // A negative retry count means no retries.
    login.transferRetries = std::max(0, context.values.TransferRetries);
    return login;
}

namespace {

// The account the login dialog shows and edits: the one the server knows, which names no
// folder.
QString& accountOf(SessionValues& values) {
    // Returns a reference, so assigning through it edits LoginName when that is set and UserName
    // otherwise, the same choice accountName makes.
    return values.LoginName.isEmpty() ? values.UserName : values.LoginName;
}

// Takes the dialog's texts; after OK stores or removes the remembered password as asked.
void takeLoginAnswer(const SessionContext& context, const LoginAnswer& answer) {
    SessionValues& values = context.values;
    accountOf(values) = answer.userName;
    values.UserPass = answer.password;
    // A cancelled dialog still leaves its texts in the values, but neither the keeper nor the file
    // is touched; the same holds when no remember box was offered.
    if (!answer.accepted || !answer.rememberOffered) {
        return;
    }
    if (answer.rememberPassword) {
        rememberFtpPassword(context.store, answer.password, context.settings.ScrambleKey);
    } else {
        forgetFtpPassword(context.store);
    }
}

}  // namespace

void askFtpLogin(const SessionContext& context) {
    SessionValues& values = context.values;
    // The dialog opens only when there is a user name but no password yet.
    if (values.UserName.isEmpty() || !values.UserPass.isEmpty()) {
        return;
    }
    takeLoginAnswer(context, context.ui.askLogin(accountOf(values), values.UserPass));
}

bool askFtpLoginAgain(const SessionContext& context) {
    const LoginAnswer answer = context.ui.askLogin(accountOf(context.values), QString());
    // An empty password is nothing new to try, and must not wipe a remembered one (a front
    // end that cannot ask hands back what it was given).
    if (!answer.accepted || answer.password.isEmpty()) {
        return false;
    }
    takeLoginAnswer(context, answer);
    return true;
}

QString ftpLoginRefusedText(const SessionContext& context, const QString& serverReply) {
    // When the server sent a reply, it follows the account in parentheses, for example "bob (530
    // Login incorrect)".
    const QString account =
        accountName(context.values) +
        (serverReply.isEmpty() ? QString() : QStringLiteral(" (") + serverReply + u')');
    return QCoreApplication::translate("RemoteLayout",
                                       "The FTP server %1 refused the user name or password of "
                                       "%2. Check them in the login dialog or the settings.")
        .arg(context.values.FTPAddress, account);
}

}  // namespace quillbox
