#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "core/SessionContext.h"
#include "core/SessionError.h"
#include "platform/DicomToolkitLog.h"
#include "upload/BlackoutRules.h"
#include "upload/CopyClaims.h"
#include "upload/DicomAnonymizerRules.h"
#include "upload/DicomAnonymizerUids.h"

namespace quillbox {

// What one anonymization needs besides the source; plain values, so a worker thread can use
// them while the session goes on.
struct AnonymizeOptions {
    QString tempFolder;          // the copy lands here, named after its new SOP Instance UID
    QString accessionNumber;     // the session's UserName
    bool legacyHexUids = false;  // Study/Series UIDs as 20 hex characters (setting LegacyHexUIDs)
    QString profile;             // setting DeidentificationProfile: "" or "Basic"
    QString profileOptions;      // setting DeidentificationOptions: option names, comma-separated
    // The copies already in the package being built. A source whose copy would take the
    // place of one of them (another file of the same image under a derived SOP Instance UID)
    // is refused, never written over it: two chosen files never become one copy.
    QStringList copiesTaken;
    // The same rule for copies made side by side: set, the copy's name is claimed under
    // `claimTicket` before it is written, and a name already claimed refuses the copy.
    std::shared_ptr<CopyClaims> claims;
    size_t claimTicket = 0;
    // Copy images that may show the patient's identity in their pixels (setting
    // BurnedInAnnotation=Send, or the person said so); otherwise they are refused.
    bool sendBurnedIn = false;
    // BurnedInAnnotation=Clean: an image a black-out rule fits is copied with the rule's
    // boxes blacked out; one that may show the identity and that no rule fits is refused.
    bool cleanBurnedIn = false;
    std::shared_ptr<const BlackoutRules> blackoutRules;
};

// Why a readable image was left out on purpose; the outcome's error then holds the reason
// for the person.
enum class CopyRefusal {
    None,
    SameInstance,    // its copy would replace the copy of another chosen file
    NotCleanable,    // the profile cannot clean it into a valid copy (a structured report)
    BurnedIn,        // it may show the patient's identity in its pixels
    NoBlackoutRule,  // the same, and no black-out rule fits it (BurnedInAnnotation=Clean)
};

// The black-out rule a copy was cleaned by, and the boxes it blacked out in which geometry.
struct CleanedPixels {
    QString rule;
    ImageLayout layout;
    std::vector<BlackoutBox> boxes;
};

// The data kept of one anonymization: the copy's path, or the error that stopped it, and
// what the DICOM toolkit logged meanwhile.
struct AnonymizeOutcome {
    QString path;
    std::optional<SessionError> error;
    CopyRefusal refusal = CopyRefusal::None;
    std::optional<CleanedPixels> cleaned;
    std::vector<ToolkitLogLine> toolkitLog;
};

// The profile a DeidentificationProfile setting names ("" or "Basic", in any letter case);
// nullopt for any other text.
std::optional<DeidentificationProfile> profileNamed(const QString& setting);

// The ProfileOptionBits a DeidentificationOptions setting names (separated by commas,
// semicolons or spaces, in any letter case); nullopt when it names an option not offered.
std::optional<quint16> profileOptionsNamed(const QString& setting);

// Reads `source`, writes its anonymized copy into options.tempFolder and returns the copy's
// path, or the failure. Touches no session state, raises no event, shows nothing and never
// modifies the source: safe to run on a worker thread; report the outcome on the session
// thread with reportAnonymizeOutcome.
AnonymizeOutcome anonymizeDicomFile(const QString& source, const AnonymizeOptions& options);

// The options the session's current values give.
AnonymizeOptions anonymizeOptions(const SessionContext& context);

// The black-out rules' file when the setting BlackoutRules names none: in the program folder.
inline constexpr const char* kBlackoutRulesFile = "Blackout.txt";
// The file the setting BlackoutRules names (relative to the program folder), or the default.
QString blackoutRulesPath(const SessionContext& context);

// The session's anonymizer: the copy's path, or "" after the failure has been logged
// ("AnonymizeImage") and told to the person. Session thread only.
QString AnonymizeImage(SessionContext& context, const QString& source);

// The session-thread half of AnonymizeImage for an outcome computed elsewhere: the toolkit's
// lines into the logs, then the failure, if any, as AnonymizeImage reports it. Returns the
// copy's path ("" after a failure).
QString reportAnonymizeOutcome(SessionContext& context, const AnonymizeOutcome& outcome);

inline constexpr const char* kAnonymizeFailedText =
    QT_TRANSLATE_NOOP("DicomAnonymizer", "Problem converting image to anonymous");

}  // namespace quillbox
