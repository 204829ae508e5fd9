// The files and folders a command was given, read as the window reads a folder or a disc.
#include "cli/CliCommands.h"
#include "upload/SourceFolders.h"

namespace quillbox {

std::optional<QStringList> sourceFiles(CliContext& context) {
    const SourceScan scan = readSources(context.args);
    if (!scan.missing.isEmpty()) {
        for (const QString& missing : scan.missing) {
            context.complain(CliText::tr("no such file or folder: %1").arg(missing));
        }
        return std::nullopt;
    }
    for (const SourceSkip& skip : scan.skipped) {
        context.err << CliText::tr("skipped %1: %2").arg(skip.path, skip.reason) << '\n';
    }
    if (scan.files.isEmpty()) {
        context.complain(CliText::tr("no files to take in what was given"));
        return std::nullopt;
    }
    return scan.files;
}

}  // namespace quillbox
