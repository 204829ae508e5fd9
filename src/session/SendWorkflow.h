#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/SessionError.h"
#include "session/WorkflowStep.h"
#include "session/clsMain.h"

namespace quillbox {

// How making a package ended.
enum class PackOutcome {
    Packed,     // the package lies in the program folder as FileNameToSend + ".zip"
    NotMade,    // PrepareFile said no; its own box or trace told why
    Cancelled,  // the person stopped it
    Failed,     // a failure no operation reported; the box with its description was shown
};

struct PackResult {
    PackOutcome outcome = PackOutcome::NotMade;
    QString packagePath;                // when Packed
    bool passwordProtected = false;     // when Packed; the password itself stays in the session
    std::vector<LeftOutFile> leftOut;   // chosen files the package does not hold, with why
    std::vector<CleanedFile> cleaned;   // chosen images whose burned-in text was blacked out
    std::optional<SessionError> error;  // when Failed
};

// How sending ended.
enum class SendOutcome {
    Sent,            // the package is on the server and the receiver was told
    NoUserId,        // nothing done: the settings hold no user ID (`notice` says so)
    NothingToSend,   // no file was queued; nothing done, nothing to say
    PackageNotMade,  // PrepareFile said no
    UploadFailed,    // SendFile said no (its box told why)
    Cancelled,       // the person stopped it
    Failed,          // a failure no operation reported; the box with its description was shown
};

struct SendResult {
    SendOutcome outcome = SendOutcome::NothingToSend;
    qint32 fileCount = 0;  // the files queued
    // The window's result line: "Successfully sent n file(s).", "Sent k of n file(s); left
    // out: name (reason); ...", "Error sending files.",
    // "Cancelled"; empty where the window leaves the line as it was.
    QString statusText;
    // What the person must be told before anything else happens (NoUserId).
    QString notice;
    std::optional<SessionError> error;  // when Failed
    std::vector<LeftOutFile> leftOut;   // when Sent: chosen files the package did not hold

    bool sent() const { return outcome == SendOutcome::Sent; }
};

// Called with the index (into the files given) of each file once the package list holds it,
// so a front end can mark what is already taken while the rest is still being anonymized.
using HandOverListener = std::function<void(qsizetype index)>;

// Queues `files` (full paths, as the front end chose them) with AddFileToZip and packs them
// with PrepareFile. The front end's events are served between files, and a cancel is honoured
// there. After anything but Packed the package list is empty again and the companion files
// are gone, so the next attempt starts clean.
PackResult packFiles(clsMain& session, const QStringList& files,
                     const HandOverListener& onHandedOver = {});

// The send button: the user ID checked, `files` packed, the package sent with SendFile, the
// companion files removed. The package list is empty afterwards whatever happened, and a
// package that did not reach the server is not left in the program folder. Progress comes
// through the session's SendProgress and ZipProgress signals meanwhile.
SendResult sendFiles(clsMain& session, const QStringList& files, const StepListener& onStep = {},
                     const HandOverListener& onHandedOver = {});

}  // namespace quillbox
