// quillbox-cli listen: the station's inbox for images a PACS or a modality pushes.
#include "cli/CliCommands.h"
#include "session/InboxWorkflow.h"

namespace quillbox {
namespace {

// Name of the option that reads the FTP password from standard input; it is consulted only when
// AutoSendTo is set.
const QString kPasswordStdin = QStringLiteral("password-stdin");

int runListen(CliContext& context) {
    clsMain& session = context.session;
    const QString autoSendTo = session.context().settings.AutoSendTo.trimmed();
    // Without AutoSendTo no FTP password is settled and the recipient stays unset.
    if (!autoSendTo.isEmpty()) {
        // A password that cannot be settled stops the command here, before the listening message
        // is printed and before runInbox is called.
        if (!settleFtpPassword(context, context.options.isSet(kPasswordStdin))) {
            return cli_exit::kFailed;
        }
        // The address book is answered with the routing rule's address, unattended.
        context.ui.setRecipient(autoSendTo);
    }
    InboxEvents events;
    // Kept images go to standard output, one path per line, so they can be piped; refusals go
    // through complain instead.
    events.onImage = [&context](const FiledImage& image) {
        if (image.refusal.isEmpty()) {
            context.out << image.path << Qt::endl;
        } else {
            context.complain(CliText::tr("an image was not kept: %1").arg(image.refusal));
        }
    };
    events.onRefusedCaller = [&context](const QString& caller) {
        context.complain(
            CliText::tr("refused the association of %1 (not in AcceptFrom)").arg(caller));
    };
    // Both results go to standard error, leaving standard output to image paths only.
    events.onStudySent = [&context, autoSendTo](const QString& study, bool sent) {
        context.err << (sent ? CliText::tr("study %1 sent to %2")
                             : CliText::tr("study %1 could not be sent to %2"))
                           .arg(study, autoSendTo)
                    << Qt::endl;
    };
    context.err << CliText::tr("listening on port %1 as %2; Ctrl-C ends it")
                       .arg(session.context().settings.OwnPort)
                       .arg(session.context().settings.OwnAETitle)
                << Qt::endl;
    // The events above fire from inside runInbox; its result, with the count of stored images,
    // comes back once receiving has ended.
    const InboxResult result = runInbox(session, events);
    context.err << CliText::tr("%n image(s) received", nullptr, result.stored) << Qt::endl;
    // A cancelled run, as Ctrl-C gives, counts as a normal end, so stopping the listener exits
    // with kOk; any other error gives kFailed.
    if (result.error && !result.error->cancelled) {
        return cli_exit::kFailed;
    }
    return cli_exit::kOk;
}

}  // namespace

CliCommand listenCommand() {
    CliCommand command;
    command.name = QStringLiteral("listen");
    command.summary = CliText::tr("receive images pushed to this station");
    command.description = CliText::tr(
        "Runs this station's DICOM storage receiver on OwnPort of [DICOM] as OwnAETitle\n"
        "until Ctrl-C. Only the callers of AcceptFrom (AE@host,AE@host) are let in; the\n"
        "images go to the Inbox folder of the program folder, one folder per study, and\n"
        "their paths are printed. With AutoSendTo set, each study that got no new image\n"
        "for StudyQuietSeconds is sent to that address once.");
    command.options = {QCommandLineOption(
        kPasswordStdin,
        CliText::tr("Read the FTP password for AutoSendTo from the first line of standard\n"
                    "input."))};
    command.maxArguments = 0;
    command.run = runListen;
    return command;
}

}  // namespace quillbox
