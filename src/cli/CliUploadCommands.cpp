// quillbox-cli send: packs and uploads as the window's send button does.
#include <QFileInfo>

#include "cli/CliCommands.h"
#include "core/SessionError.h"
#include "platform/TerminalPassword.h"

namespace quillbox {

int cliSend(CliContext& context) {
    clsMain& session = context.session;
    std::optional<QString> recipient;
    bool passwordFromStdin = false;
    QStringList files;
    for (qsizetype i = 0; i < context.args.size(); ++i) {
        const QString& argument = context.args.at(i);
        if (argument == QLatin1String("--to")) {
            if (i + 1 >= context.args.size()) {
                context.err << "quillbox-cli send: --to needs an address\n";
                return 2;
            }
            recipient = context.args.at(++i);
        } else if (argument == QLatin1String("--password-stdin")) {
            passwordFromStdin = true;
        } else if (argument.startsWith(QLatin1String("--")) && files.isEmpty()) {
            context.err << "quillbox-cli send: unknown option " << argument << '\n';
            return 2;
        } else {
            files << argument;
        }
    }
    if (files.isEmpty()) {
        context.err << "quillbox-cli send: name at least one file\n";
        return 2;
    }
    for (const QString& file : files) {
        if (!QFileInfo(file).isFile()) {
            context.err << "quillbox-cli send: no such file: " << file << '\n';
            return 2;
        }
    }
    if (session.UserID().isEmpty()) {
        // The window refuses to send without a user ID too.
        context.err << "quillbox-cli send: no User ID in the settings\n";
        return 2;
    }

    // The FTP password: the settings file, standard input, or the terminal; never an
    // argument, where other users could read it.
    if (passwordFromStdin) {
        session.setUserPass(readLineFromStdin().value_or(QString()));
    } else if (session.UserPass().isEmpty() && !session.UserName().isEmpty()) {
        if (const auto typed = readPasswordFromTerminal(
                QStringLiteral("FTP password for ") + session.UserName() + QStringLiteral(": "))) {
            session.setUserPass(*typed);
        }
    }
    if (recipient) {
        // As if the person had picked the address in the address book.
        session.setShowAddressBook(true);
        context.ui.setRecipient(*recipient);
    }

    // As the window's send button: every file added, the package made, then sent.
    try {
        for (const QString& file : files) {
            session.AddFileToZip(QFileInfo(file).absoluteFilePath());
        }
    } catch (const SessionFailure& failure) {
        context.err << "quillbox-cli send: " << failure.error().description << '\n';
        session.ClearFileSpecs();
        session.ClearTempFiles();
        return 1;
    }
    if (!session.PrepareFile()) {
        context.err << "quillbox-cli send: the package could not be made\n";
        session.ClearFileSpecs();
        session.ClearTempFiles();
        return 1;
    }
    const qint32 result = session.SendFile();
    session.ClearTempFiles();
    if (result != 0) {
        context.err << "Error sending files.\n";
        return 1;
    }
    context.err << "Successfully sent " << files.size() << " file(s).\n";
    QString message = session.downloadMessageText();
    message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    context.out << message << '\n';
    if (!context.ui.mailtoUrl().isEmpty()) {
        context.out << "Mail: " << context.ui.mailtoUrl() << '\n';
    }
    return 0;
}

}  // namespace quillbox
