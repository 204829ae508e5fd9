// `quillbox-cli echo`: is the DICOM destination there and willing to talk to us?
#include "cli/CliCommands.h"
#include "viewer/DicomEcho.h"

namespace quillbox {
namespace {

// The outcome carries one text for both cases. On failure it goes through complain and the exit
// code is kFailed; on success it is printed to standard output with kOk.
int runEcho(CliContext& context) {
    const DicomEchoOutcome outcome = echoDestination(context.session.context().settings);
    if (!outcome.succeeded) {
        context.complain(outcome.text);
        return cli_exit::kFailed;
    }
    context.out << outcome.text << '\n';
    return cli_exit::kOk;
}

}  // namespace

// A new description is built on each call, and its run member points at runEcho above.
CliCommand echoCommand() {
    CliCommand command;
    command.name = QStringLiteral("echo");
    command.summary = CliText::tr("C-ECHO to where received images go");
    command.description = CliText::tr(
        "Sends a DICOM C-ECHO to the destination of received images: DestinationHost,\n"
        "DestinationPort and DestinationAETitle of [DICOM] when DestinationHost is set, else\n"
        "the viewer's receiver on 127.0.0.1. Prints whether it answered; a refusal comes with\n"
        "the receiver's reason. No viewer program is started.");
    // No positional arguments: everything echo needs comes from the settings.
    command.maxArguments = 0;
    command.run = runEcho;
    return command;
}

}  // namespace quillbox
