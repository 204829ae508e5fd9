// The files and folders a command was given, read as the window reads a folder or a disc.
#include "cli/CliCommands.h"
#include "upload/SourceFolders.h"

namespace quillbox {

std::optional<QStringList> sourceFiles(CliContext& context) {
    const SourceScan scan = readSources(context.args);
    if (!scan.missing.isEmpty()) {
        for (const QString& missing : scan.missing) {
            context.complain(QStringLiteral("no such file or folder: ") + missing);
        }
        return std::nullopt;
    }
    for (const SourceSkip& skip : scan.skipped) {
        context.err << "skipped " << skip.path << ": " << skip.reason << '\n';
    }
    if (scan.files.isEmpty()) {
        context.complain(QStringLiteral("no files to take in what was given"));
        return std::nullopt;
    }
    return scan.files;
}

}  // namespace quillbox
