#pragma once

#include "upload/DicomAnonymizerRules.h"

class DcmItem;

namespace quillbox {

// The De-identification Method (0012,0063) of a copy made under the program's own rules.
inline constexpr const char* kOwnMethodText =
    "Quillbox: patient name and ID coded, direct identifiers removed";

// Records in the copy's top level that and how it was de-identified, where receivers and
// archives look for it: Patient Identity Removed YES, the De-identification Method, and under
// the Basic profile the De-identification Method Code Sequence with the profile's code and
// one code per option applied. Values the source held there are replaced. Throws
// SessionFailure when the toolkit cannot set them.
void recordDeidentification(DcmItem& data, const Deidentification& how);

// After recordDeidentification, for a copy whose burned-in text was blacked out: Burned In
// Annotation NO, and the Clean Pixel Data option among the methods.
void recordPixelCleaning(DcmItem& data);

}  // namespace quillbox
