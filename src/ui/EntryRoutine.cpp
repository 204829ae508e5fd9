#include "ui/EntryRoutine.h"

#include <QTimer>

#include "session/SessionStart.h"

namespace quillbox {

std::unique_ptr<frmTest> startMainWindow(const QStringList& argumentsAfterProgram) {
    auto window = std::make_unique<frmTest>();
    if (const std::optional<QString> folder =
            FolderForReadDir(CommandLineText(argumentsAfterProgram))) {
        window->ReadDir(*folder);
    }
    window->show();
    // Once the window is on the screen, so that the dialog has it behind it.
    QTimer::singleShot(0, window.get(), [shown = window.get()] { shown->askForMissingSettings(); });
    return window;
}

}  // namespace quillbox
