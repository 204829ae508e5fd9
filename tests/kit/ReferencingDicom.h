// Documents that point at other images from inside sequences, and carry institution data at
// depth: to see whether a copy keeps its references resolving and leaves nothing behind in
// its items.
#pragma once

#include <QString>

#include "kit/DicomFactory.h"

namespace quillbox::test {

// A Comprehensive SR document of `patientName` whose Predecessor Documents Sequence and
// Current Requested Procedure Evidence Sequence name `image` (its study, series and SOP
// Instance UIDs, at depth 1, 2 and 3), with a Frame of Reference UID of its own at the top
// and an Institution Name inside its Performed Procedure Step item.
WrittenImage writeReportReferring(const QString& path, const WrittenImage& image,
                                  const QString& patientName);

// An RT Plan of `patientName` whose two Beam Sequence items each hold an Institution Name,
// an Institutional Department Name and a Manufacturer, and whose Referenced Structure Set
// Sequence names `structureSetUid`; its Frame of Reference UID is `frameOfReference`.
WrittenImage writeRtPlan(const QString& path, const QString& patientName,
                         const QString& structureSetUid, const QString& frameOfReference);

}  // namespace quillbox::test
