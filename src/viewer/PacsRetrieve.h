#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include "viewer/PacsNode.h"

namespace quillbox {

struct RetrieveReport {
    QStringList files;     // the images now in the folder, one per image however often sent
    QStringList refused;   // images received but not kept, each with why
    QString method;        // "C-GET" or "C-MOVE"
    int failedAtPacs = 0;  // images the PACS said it could not send
};

// Called on the caller's thread as images arrive: images kept or refused so far, and how many
// the PACS announced in all (-1 while it has not said).
using RetrieveProgress = std::function<void(int done, int total)>;

// Retrieves one study into `folder`/<study UID>/<SOP instance UID>.dcm: by C-GET, or by
// C-MOVE to this station's AE title with a storage receiver on the node's own port (the
// PACS must know that title, host and port), as `node.method` says. Runs beside the caller as
// runBesideCaller does: a cancel (`whileWaiting` throwing) sends C-CANCEL, leaves the images
// already filed and goes on as the caller's exception. Throws SessionFailure when the PACS
// cannot be reached, refuses the association or the move destination, or answers with a
// failure; an image refused by our checks only lands in `refused`.
RetrieveReport retrieveStudy(const PacsNode& node, const QString& studyUid, const QString& folder,
                             const RetrieveProgress& onProgress,
                             const std::function<void()>& whileWaiting);

}  // namespace quillbox
