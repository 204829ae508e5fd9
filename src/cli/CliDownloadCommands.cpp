// The receiving side from a terminal: list the server folder, fetch, unpack and hand to the
// viewer, or send a local folder to the viewer. The same session calls as the window's
// DOWNLOADS tab.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "cli/CliCommands.h"
#include "platform/TerminalPassword.h"
#include "support/GeneralDate.h"

namespace quillbox {
namespace {

// Options shared by the download commands; what is left are the positional arguments.
struct DownloadOptions {
    bool passwordFromStdin = false;
    bool zipPasswordFromStdin = false;
    bool noViewer = false;
    QStringList positional;
    QString bad;  // an unknown option
};

DownloadOptions parseOptions(const QStringList& args, bool allowNoViewer) {
    DownloadOptions options;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--password-stdin")) {
            options.passwordFromStdin = true;
        } else if (arg == QLatin1String("--zip-password-stdin") && allowNoViewer) {
            options.zipPasswordFromStdin = true;
        } else if (arg == QLatin1String("--no-viewer") && allowNoViewer) {
            options.noViewer = true;
        } else if (arg.startsWith(QLatin1String("--"))) {
            options.bad = arg;
        } else {
            options.positional << arg;
        }
    }
    return options;
}

// The FTP password as `send` takes it: the settings, standard input, or a prompt without echo
// on a terminal; never the command line.
bool settlePassword(CliContext& context, const DownloadOptions& options) {
    clsMain& session = context.session;
    if (options.passwordFromStdin) {
        const std::optional<QString> line = readLineFromStdin();
        if (!line) {
            context.err << "quillbox-cli: no password on standard input\n";
            return false;
        }
        session.setUserPass(*line);
    } else if (session.UserPass().isEmpty() && !session.UserName().isEmpty()) {
        if (const std::optional<QString> typed = readPasswordFromTerminal(
                QStringLiteral("FTP password for ") + session.UserName() + QStringLiteral(": "))) {
            session.setUserPass(*typed);
        }
    }
    if (options.zipPasswordFromStdin) {
        const std::optional<QString> line = readLineFromStdin();
        if (!line) {
            context.err << "quillbox-cli: no package password on standard input\n";
            return false;
        }
        context.ui.setInputAnswer(*line);
    }
    return true;
}

// Watches the session's trace for the lines that tell how a viewer run ended.
struct ViewerOutcome {
    int sent = 0;
    bool closed = false;
    bool missing = false;
};

ViewerOutcome sendToViewer(CliContext& context) {
    ViewerOutcome outcome;
    const QMetaObject::Connection watch = QObject::connect(
        &context.session, &clsMain::DebugMsg, &context.session, [&outcome](const QString& message) {
            if (message == QLatin1String("Image sent.")) {
                ++outcome.sent;
            } else if (message == QLatin1String("Closing DICOM communication")) {
                outcome.closed = true;
            } else if (message == QLatin1String("Viewer not found.")) {
                outcome.missing = true;
            }
        });
    context.session.SendToViewer();
    QObject::disconnect(watch);
    return outcome;
}

int reportViewer(CliContext& context, const ViewerOutcome& outcome) {
    if (outcome.missing) {
        context.err << "quillbox-cli: no viewer (set \"Database Path\" in [VIEWER])\n";
        return 1;
    }
    if (!outcome.closed) {
        context.out << "viewer: failed after " << outcome.sent << " image(s); see Logs/Error.log\n";
        return 1;
    }
    context.out << "viewer: " << outcome.sent << " image(s) sent\n";
    return 0;
}

}  // namespace

int cliList(CliContext& context) {
    const DownloadOptions options = parseOptions(context.args, false);
    if (!options.bad.isEmpty() || options.positional.size() > 1) {
        context.err << "usage: quillbox-cli list [--password-stdin] [FOLDER]\n";
        return 2;
    }
    if (!settlePassword(context, options)) {
        return 1;
    }
    QString folder = options.positional.value(0);
    if (!folder.isEmpty() && !folder.endsWith(u'/')) {
        folder += u'/';  // the window asks for a folder by its listed name
    }
    QString text;
    if (!context.session.GetFTPDirectoryContents(text, folder)) {
        context.err << "quillbox-cli: listing failed; see Logs/Error.log\n";
        return 1;
    }
    if (text.isEmpty()) {
        return 0;
    }
    for (const QString& entry : text.split(u'|')) {
        const QStringList fields = entry.split(u'$');
        context.out << fields.join(u'\t') << '\n';
    }
    return 0;
}

int cliGet(CliContext& context) {
    const DownloadOptions options = parseOptions(context.args, true);
    if (!options.bad.isEmpty() || options.positional.isEmpty()) {
        context.err << "usage: quillbox-cli get [--no-viewer] [--password-stdin] "
                       "[--zip-password-stdin] PATH...\n";
        return 2;
    }
    if (!settlePassword(context, options)) {
        return 1;
    }
    // The window's FilesToGet: path, time and size of each checked entry. Neither the time nor
    // the size decides anything in the fetch, so the command does not list first.
    const QString now = formatGeneralDate(QDateTime::currentDateTime());
    QStringList entries;
    for (const QString& path : options.positional) {
        // The separators of the FilesToGet text cannot be part of a path (the listing never
        // shows such names).
        if (path.contains(u'$') || path.contains(u'|')) {
            context.err << "quillbox-cli: no such path can be listed: " << path << '\n';
            return 2;
        }
        entries << path + u'$' + now + QStringLiteral("$0");
    }
    context.session.setFilesToGet(entries.join(u'|'));
    if (context.session.downloadList().records.size() != size_t(entries.size())) {
        context.err << "quillbox-cli: bad path; see Logs/Error.log\n";
        return 2;
    }

    const qint32 fetched = context.session.GetFiles();
    int status = 0;
    for (const DownloadRecord& record : context.session.downloadList().records) {
        context.out << (record.fetched ? "fetched " : "FAILED  ") << record.path << '\n';
        if (!record.fetched) {
            status = 1;
        }
    }
    context.out << fetched << " files downloaded.\n";
    if (fetched == 0) {
        return 1;
    }
    if (context.session.ExtractFiles() == 1) {
        context.out << "All files extracted.\n";
    } else {
        context.out << "Files extracted with errors!.\n";
        status = 1;
    }
    if (!options.noViewer && reportViewer(context, sendToViewer(context)) != 0) {
        status = 1;
    }
    return status;
}

int cliToViewer(CliContext& context) {
    const DownloadOptions options = parseOptions(context.args, false);
    if (!options.bad.isEmpty() || options.positional.size() != 1) {
        context.err << "usage: quillbox-cli to-viewer FOLDER\n";
        return 2;
    }
    const QFileInfo folder(options.positional.front());
    if (!folder.isDir()) {
        context.err << "quillbox-cli: not a folder: " << options.positional.front() << '\n';
        return 2;
    }
    context.session.setFolderForManualSend(QDir::toNativeSeparators(folder.absoluteFilePath()));
    return reportViewer(context, sendToViewer(context));
}

}  // namespace quillbox
