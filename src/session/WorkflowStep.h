#pragma once

#include <QString>
#include <functional>

namespace quillbox {

// The points of a workflow at which a front end changes what it shows, announced as they are
// reached, each with the text the window shows there (empty where it shows none).
enum class WorkflowStep {
    Packing,          // "sending n file(s) in a package...": the send button goes grey
    Uploading,        // the package goes to the server: the rate timer runs
    Fetching,         // the chosen files are fetched one by one
    Fetched,          // "n files downloaded.": the window shows it in a box and waits for OK
    Extracting,       // "Download finished - starting extracting files...."
    Extracted,        // "All files extracted." or "Files extracted with errors!."
    SendingToViewer,  // the unpacked images go to the viewer
};

// Called on the session's thread, synchronously, before the workflow goes on.
using StepListener = std::function<void(WorkflowStep step, const QString& text)>;

// Tells the listener, when there is one, that `step` was reached.
inline void announce(const StepListener& onStep, WorkflowStep step, const QString& text) {
    if (onStep) {
        onStep(step, text);
    }
}

// What a send or a download asked for without a user ID tells the person.
inline QString noUserIdText() {
    return QStringLiteral(
        "Please, open the Settings form and enter your ID (e.g. your valid e-mail address) "
        "before you start.");
}

}  // namespace quillbox
