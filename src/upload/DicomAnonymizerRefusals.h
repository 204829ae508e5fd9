#pragma once

#include <QString>
#include <optional>

#include "upload/DicomAnonymizer.h"

class DcmItem;

namespace quillbox {

inline constexpr const char* kBurnedInReason = "may show the patient's identity in the image";

// Why an image is left out rather than copied.
struct RefusalFinding {
    CopyRefusal why;
    QString reason;
};

// Looks at a source's data set before anything changes:
// - under the Basic profile a structured report is refused: the profile takes its content
//   item by item, which leaves no valid document, and the program cleans no text;
// - an image that may show the patient's identity in its pixels (Burned In Annotation YES,
//   or, without that attribute, an ultrasound, secondary capture or scanned document) is
//   refused unless `sendBurnedIn`: no attribute rule removes what the pixels show.
// Whether the image may show the patient's identity in its pixels: Burned In Annotation not
// NO, or, without that attribute, an ultrasound, secondary capture or scanned document.
bool mayShowIdentity(DcmItem& data);

std::optional<RefusalFinding> refusalFor(DcmItem& data, DeidentificationProfile profile,
                                         bool sendBurnedIn);

}  // namespace quillbox
