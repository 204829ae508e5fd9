#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "core/SessionError.h"
#include "session/clsMain.h"
#include "viewer/ImageFiler.h"

namespace quillbox {

// A calling node the inbox lets in: "AE@host" of [DICOM] AcceptFrom.
struct AcceptedCaller {
    QString aeTitle;
    QStringList addresses;  // the host's addresses, resolved once when the inbox opens
};

// The callers of `text` ("AE@host,AE@host"); throws SessionFailure naming the entry that is
// no AE title with a host, or a host that has no address.
std::vector<AcceptedCaller> acceptedCallers(const QString& text);

struct InboxResult {
    int stored = 0;
    int refusedImages = 0;
    int refusedCallers = 0;
    QStringList sentStudies;            // study UIDs sent on by AutoSendTo, in order
    std::optional<SessionError> error;  // why it could not open or stopped; cancelled: Ctrl-C
};

struct InboxEvents {
    std::function<void(const FiledImage&)> onImage;              // kept or refused
    std::function<void(const QString& caller)> onRefusedCaller;  // "AE from address"
    std::function<void(const QString& studyUid, bool sent)> onStudySent;
    // Asked between looks; false ends the run (a test, the window's switch going off).
    std::function<bool()> keepGoing;
};

// The folder received images go to: Inbox of the program folder, private to this user.
QString inboxFolder(clsMain& session);

// The station's inbox: a storage receiver on [DICOM] OwnPort as OwnAETitle that lets in the
// AcceptFrom callers only, filing every image under its study in inboxFolder. With AutoSendTo
// set, a study that got no new image for StudyQuietSeconds is sent to that address exactly
// once (the front end's address book answers with it); a mark in the study's folder keeps it
// from being sent again after a restart. Runs until cancelled or `keepGoing` says no.
InboxResult runInbox(clsMain& session, const InboxEvents& events);

}  // namespace quillbox
