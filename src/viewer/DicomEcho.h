#pragma once

#include <QString>

#include "core/SessionSettings.h"

namespace quillbox {

// How a C-ECHO went, in words for the person.
struct DicomEchoOutcome {
    bool succeeded = false;
    QString destination;  // "AE@host:port"; empty when none could be made of the settings
    QString text;         // success, the refusal with its reason, or no answer in time
};

// A C-ECHO to where received images would go with `settings` (which may hold values not yet
// saved): the [DICOM] node when DestinationHost is set, else the viewer folder's receiver on
// 127.0.0.1 (port and AE title read from its settings file now). No viewer program is
// started. Bounded by the DICOM timeout; never throws. Safe on a worker thread.
DicomEchoOutcome echoDestination(const SessionSettings& settings);

}  // namespace quillbox
