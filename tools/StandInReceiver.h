#pragma once

#include <QString>

namespace quillbox::standin {

// How the stand-in viewer's DICOM receiver behaves.
struct ReceiverOptions {
    quint16 port = 0;
    QString aeTitle;          // the only called AE title it accepts, as real viewers do
    bool refuse = false;      // rejects every association
    int responseDelayMs = 0;  // waits this long before answering each C-STORE request
};

// Receives images for the viewer folder `folder` until the process is ended or the folder is
// removed: every image is filed as "Images/<SOP Instance UID>.dcm" with its catalogue row
// before its C-STORE is answered with success; an image that cannot be filed is answered with
// 0xA700 (out of resources). Associations, refusals and failures go to standard error in
// DCMTK's log form ("I: ...", "E: ..."); "I: listening on port N" tells that associations are
// taken from now on. Throws std::runtime_error when the port cannot be opened.
void runReceiver(const QString& folder, const ReceiverOptions& options);

}  // namespace quillbox::standin
