/*
 * Decides, before anything changes, whether a source data set is left out. refusalFor checks two
 * cases in order: a structured report under the Basic profile, then an image that may show
 * identity in its pixels unless the caller allows it. The first match wins, and none gives
 * nullopt. mayShowIdentity trusts Burned In Annotation when it has a value, and otherwise falls
 * back to the modality and then to SOP Class UID prefixes.
 */
#include "upload/DicomAnonymizerRefusals.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QStringList>

namespace quillbox {
namespace {

// Trimmed, so padding never defeats the exact comparisons below.
QString valueOf(DcmItem& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFString(tag, value);
    return QString::fromLatin1(value.c_str()).trimmed();
}

bool isStructuredReport(const QString& sopClass) {
    return sopClass.startsWith(QStringLiteral("1.2.840.10008.5.1.4.1.1.88."));
}

}  // namespace

bool mayShowIdentity(DcmItem& data) {
    const QString burnedIn = valueOf(data, DCM_BurnedInAnnotation).toUpper();
    if (!burnedIn.isEmpty()) {
        // Any value other than NO counts, including unexpected text. For example, "no " becomes
        // "NO" after trimming and uppercasing, so it gives false.
        return burnedIn != QStringLiteral("NO");
    }
    // Without the statement, the kinds of image that commonly carry the name in the pixels.
    static const QStringList modalities = {QStringLiteral("US"), QStringLiteral("SC"),
                                           QStringLiteral("OT"), QStringLiteral("XC"),
                                           QStringLiteral("DOC")};
    if (modalities.contains(valueOf(data, DCM_Modality).toUpper())) {
        return true;
    }
    // Secondary capture and its multi-frame kinds, and ultrasound of any kind.
    const QString sopClass = valueOf(data, DCM_SOPClassUID);
    // Each prefix ends in a dot, so it matches the SOP classes numbered below that root.
    return sopClass == QLatin1String(UID_SecondaryCaptureImageStorage) ||
           sopClass.startsWith(QStringLiteral("1.2.840.10008.5.1.4.1.1.7.")) ||
           sopClass.startsWith(QStringLiteral("1.2.840.10008.5.1.4.1.1.6.")) ||
           sopClass.startsWith(QStringLiteral("1.2.840.10008.5.1.4.1.1.3."));
}

std::optional<RefusalFinding> refusalFor(DcmItem& data, DeidentificationProfile profile,
                                         bool sendBurnedIn) {
    // Checked first, so a structured report gets NotCleanable even when the burned-in rule would
    // also apply.
    if (profile == DeidentificationProfile::Basic &&
        isStructuredReport(valueOf(data, DCM_SOPClassUID))) {
        return RefusalFinding{CopyRefusal::NotCleanable,
                              QStringLiteral("a structured report cannot be sent under the "
                                             "Basic profile: its text may identify the patient")};
    }
    if (!sendBurnedIn && mayShowIdentity(data)) {
        return RefusalFinding{CopyRefusal::BurnedIn, QString::fromLatin1(kBurnedInReason)};
    }
    return std::nullopt;
}

}  // namespace quillbox
