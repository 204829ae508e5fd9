#pragma once

#include <QString>
#include <atomic>
#include <functional>

#include "core/SessionSettings.h"
#include "viewer/DicomDestination.h"

namespace quillbox {

// How studies come from the PACS. Auto asks for C-GET and falls back to C-MOVE when the PACS
// does not take C-GET; C-MOVE needs the PACS to know this station's AE title, host and port.
enum class RetrieveMethod { Auto, Get, Move };

// A PACS this station queries and retrieves from, and where this station itself listens for
// what the PACS sends back by C-MOVE.
struct PacsNode {
    DicomDestination pacs;  // host, port, called AE title of the PACS; calling: our own title
    quint16 ownPort = 0;    // this station's storage port
    RetrieveMethod method = RetrieveMethod::Auto;
};

// The node of the [PACS] and [DICOM] keys. Throws SessionFailure 5 with the reason in words
// when a value cannot be used (no host, a port out of range, a bad AE title or method).
PacsNode pacsNodeOf(const SessionSettings& settings);

// The station's storage port of `settings`, checked as pacsNodeOf checks it.
quint16 ownStoragePort(const SessionSettings& settings);

// Runs `body` on a worker thread while the calling thread calls `whileWaiting` about every
// 20 ms (to serve the window and to notice a cancel). When `whileWaiting` throws, `stop` is
// set for the body to wind down, the body is awaited, and the exception goes on. A failure of
// the body is carried over to the calling thread. `whileWaiting` may be empty.
void runBesideCaller(const std::function<void()>& body, const std::function<void()>& whileWaiting,
                     std::atomic<bool>& stop);

// Valid UIDs are at most 64 characters of digits and dots; other texts (a PACS could send
// "../x") never name a file or a folder.
bool isValidUid(const QString& uid);

// Throws SessionFailure 5 naming `uid` when it is no valid study instance UID.
void requireStudyUid(const QString& uid);

}  // namespace quillbox
