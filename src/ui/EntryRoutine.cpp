#include "ui/EntryRoutine.h"

#include "session/SessionStart.h"

namespace quillbox {

std::unique_ptr<frmTest> startMainWindow(const QStringList& argumentsAfterProgram) {
    auto window = std::make_unique<frmTest>();
    if (const std::optional<QString> folder =
            FolderForReadDir(CommandLineText(argumentsAfterProgram))) {
        window->ReadDir(*folder);
    }
    window->show();
    return window;
}

}  // namespace quillbox
