#include "upload/DicomAnonymizer.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <QCoreApplication>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "core/OperationBoundary.h"
#include "platform/DicomFileIo.h"
#include "upload/DicomAnonymizerIdentity.h"
#include "upload/DicomAnonymizerMethod.h"
#include "upload/DicomAnonymizerRefusals.h"
#include "upload/DicomAnonymizerText.h"
#include "upload/PixelCleaner.h"

namespace quillbox {
namespace {

// The stand-in for a missing or invalid birth date, and the Basic profile's dummy for any:
// 31 December 1899.
constexpr const char* kNoBirthDate = "18991231";

// Thrown where an image is left out on purpose rather than failing.
struct Refused {
    CopyRefusal why;
    SessionError reason;
};

// The source's values the copy's new values are made of. They are read before anything
// changes: the UIDs and the new name depend on the source's Patient's Name.
struct SourceValues {
    QString patientName;
    QString patientId;
    QString birthDate;
    QString studyDate;
    QString studyTime;
    QString studyUid;
    QString seriesUid;
    QString sopUid;
};

// Everything decided about one copy before its data set changes.
struct CopyPlan {
    Deidentification how;
    SourceValues source;
    StudyAndSeriesUids uids;
    QString sopInstanceUid;
};

// Anonymizing other than the person asked for is worse than not sending at all: a setting
// the program does not understand stops the copy.
Deidentification requireDeidentification(const AnonymizeOptions& options) {
    const std::optional<DeidentificationProfile> profile = profileNamed(options.profile);
    if (!profile) {
        throw SessionFailure(makeError(
            errors::kInvalidProcedureCall,
            errorDetail(QT_TRANSLATE_NOOP("SessionError",
                                          "DeidentificationProfile=%1 is not a profile this "
                                          "program knows (Basic, or empty for the default)"),
                        {options.profile})));
    }
    const std::optional<quint16> chosen = profileOptionsNamed(options.profileOptions);
    if (!chosen) {
        QStringList known;
        for (const ProfileOption& option : profileOptions()) {
            known << QString::fromLatin1(option.name);
        }
        throw SessionFailure(makeError(
            errors::kInvalidProcedureCall,
            errorDetail(QT_TRANSLATE_NOOP("SessionError",
                                          "DeidentificationOptions=%1 names an option this "
                                          "program does not offer (%2)"),
                        {options.profileOptions, known.join(QStringLiteral(", "))})));
    }
    Deidentification how;
    how.profile = *profile;
    // The options belong to the Basic profile; the program's own rules keep more anyway.
    how.options = *profile == DeidentificationProfile::Basic ? *chosen : 0;
    return how;
}

void requireImage(DcmDataset& data, const QString& source) {
    // A file the reader takes may still be no image at all (a short text read as a
    // headerless data set): without its SOP identity it is not one.
    if (!data.tagExistsWithValue(DCM_SOPClassUID)) {
        throw SessionFailure(
            makeError(errors::kPathFileAccessError,
                      source + QStringLiteral(": not a DICOM image (no SOP Class UID)")));
    }
}

CopyPlan planCopy(DcmDataset& data, const AnonymizeOptions& options, const Deidentification& how) {
    DataSetText text(data);
    CopyPlan plan{how,
                  SourceValues{text.read(DCM_PatientName, "\\^="), text.read(DCM_PatientID),
                               text.read(DCM_PatientBirthDate), text.read(DCM_StudyDate),
                               text.read(DCM_StudyTime), text.read(DCM_StudyInstanceUID),
                               text.read(DCM_SeriesInstanceUID), text.read(DCM_SOPInstanceUID)},
                  {},
                  {}};
    plan.uids = deriveStudyAndSeriesUids(plan.source.studyUid, plan.source.seriesUid,
                                         plan.source.patientName, options.legacyHexUids);
    // Every profile derives the instance's UID from its source's, as every other UID: two
    // files of one image (one image in two encodings) stay one image, and a reference to it
    // from another copy of the package still names it.
    const bool retained =
        how.profile == DeidentificationProfile::Basic && (how.options & kOptionRetainUIDs) != 0;
    if (plan.source.sopUid.isEmpty()) {
        plan.sopInstanceUid = newInstanceUid();
    } else {
        plan.sopInstanceUid =
            retained ? plan.source.sopUid : derivedUid(plan.source.sopUid, plan.source.patientName);
    }
    plan.how.replaceUid = [source = plan.source, uids = plan.uids](const QString& uid) {
        // The study's and series' own UIDs may take the legacy form at the top; a reference
        // to them at any depth must take the same.
        if (uid == source.studyUid) {
            return uids.study;
        }
        if (uid == source.seriesUid) {
            return uids.series;
        }
        return derivedUid(uid, source.patientName);
    };
    return plan;
}

// The value a table row writes; nullopt leaves the attribute as it is.
// Under the Basic profile the table only adds what the profile leaves open: the derived
// identifiers and the emptied names. What a chosen option keeps stays as the source had it,
// and the source's dates are never copied back over what the profile did with them.
bool basicLeavesAlone(const AttributeRule& rule, const Deidentification& how) {
    if (how.profile != DeidentificationProfile::Basic) {
        return false;
    }
    const ProfileRule* profileRule = findProfileRule(rule.group, rule.element);
    if (profileRule != nullptr && !how.applies(*profileRule)) {
        return true;
    }
    return rule.source == ValueSource::SourceStudyDate ||
           rule.source == ValueSource::StudyDateWhenValid ||
           rule.source == ValueSource::SourceStudyTime;
}

std::optional<QString> tableValue(const AttributeRule& rule, const CopyPlan& plan,
                                  const AnonymizeOptions& options) {
    if (basicLeavesAlone(rule, plan.how)) {
        return std::nullopt;
    }
    if (rule.action == AttributeAction::Empty) {
        return QString();
    }
    const SourceValues& source = plan.source;
    switch (rule.source) {
        case ValueSource::DerivedStudyUid:
            return plan.uids.study;
        case ValueSource::DerivedSeriesUid:
            return plan.uids.series;
        case ValueSource::NewSopInstanceUid:
            return plan.sopInstanceUid;
        case ValueSource::AccessionNumber:
            return options.accessionNumber;
        case ValueSource::HashedPatientName:
            return ShortHash(source.patientName, QStringLiteral("NAME"), 15);
        case ValueSource::HashedPatientId:
            return ShortHash(source.patientId, QStringLiteral("PATID"), 15);
        case ValueSource::BirthDate:
            if (plan.how.profile == DeidentificationProfile::Basic) {
                return QString::fromLatin1(kNoBirthDate);
            }
            return normalisedBirthDate(source.birthDate)
                .value_or(QString::fromLatin1(kNoBirthDate));
        case ValueSource::SourceStudyDate:
            return source.studyDate;
        case ValueSource::StudyDateWhenValid:
            // An invalid date copied into three more attributes would only spread the fault.
            return isDicomDate(source.studyDate) ? std::optional(source.studyDate) : std::nullopt;
        case ValueSource::SourceStudyTime:
            return source.studyTime;
        case ValueSource::None:
            return QString();
    }
    return std::nullopt;
}

void writeTableValues(DcmDataset& data, const CopyPlan& plan, const AnonymizeOptions& options) {
    const DataSetText text(data);
    for (const AttributeRule& rule : attributeRules()) {
        const std::optional<QString> value = tableValue(rule, plan, options);
        if (!value) {
            continue;
        }
        const OFCondition status = data.putAndInsertOFStringArray(
            DcmTagKey(rule.group, rule.element), text.encode(*value));
        if (status.bad()) {
            throw SessionFailure(makeError(errors::kInvalidProcedureCall,
                                           QString::fromLatin1(rule.name) + QStringLiteral(": ") +
                                               QString::fromLocal8Bit(status.text())));
        }
    }
}

// Every copy holds the (emptied) Institution Name, which belongs to the General Equipment
// module; a copy that gains the module with it needs the module's one Type 2 attribute too.
void completeEquipmentModule(DcmDataset& data) {
    if (!data.tagExists(DCM_Manufacturer)) {
        data.putAndInsertString(DCM_Manufacturer, "");
    }
}

// This copy's turn among copies made side by side: it claims its name once, or passes when
// it ends without one, so the copies after it never wait in vain.
class ClaimTurn {
  public:
    explicit ClaimTurn(const AnonymizeOptions& options) : options_(options) {}
    ~ClaimTurn() {
        if (options_.claims && !done_) {
            options_.claims->pass(options_.claimTicket);
        }
    }
    ClaimTurn(const ClaimTurn&) = delete;
    ClaimTurn& operator=(const ClaimTurn&) = delete;

    // Whether the copy may take `target`: no copy of the package has it, and no copy made
    // beside this one, chosen earlier, claimed it.
    bool mayTake(const QString& target) {
        if (options_.copiesTaken.contains(target)) {
            return false;
        }
        if (!options_.claims) {
            return true;
        }
        done_ = true;
        return options_.claims->claim(options_.claimTicket, target);
    }

  private:
    const AnonymizeOptions& options_;
    bool done_ = false;
};

// Under BurnedInAnnotation=Clean: the rule that fits the image, if any. An image that may
// show the patient's identity and that no rule fits is refused: it is never sent as it is.
std::optional<CleanedPixels> planCleaning(DcmDataset& data, const AnonymizeOptions& options) {
    if (!options.cleanBurnedIn) {
        return std::nullopt;
    }
    const ImageLayout layout = imageLayoutOf(data);
    const BlackoutRules* rules = options.blackoutRules.get();
    if (const BlackoutRule* rule = rules != nullptr ? rules->match(layout) : nullptr) {
        return CleanedPixels{rule->name, layout, rule->boxes};
    }
    if (!mayShowIdentity(data)) {
        return std::nullopt;
    }
    QString reason = QString::fromLatin1(kBurnedInReason);
    if (rules != nullptr && rules->error()) {
        reason += QStringLiteral(", and the black-out rules cannot be used: ") + *rules->error();
    } else {
        reason += QStringLiteral(", and no black-out rule fits it (") + layout.describe() +
                  QStringLiteral(")");
    }
    throw Refused{CopyRefusal::NoBlackoutRule, SessionError{errors::kPathFileAccessError, reason}};
}

QString writeAnonymizedCopy(const QString& source, const AnonymizeOptions& options, ClaimTurn& turn,
                            std::optional<CleanedPixels>& cleaned) {
    const Deidentification how = requireDeidentification(options);
    DcmFileFormat original;
    loadDicomFile(original, source);
    // The copy's meta header is made anew from its data set: nothing of the source's header
    // (its preamble, elements hidden behind an enlarged group length) comes along.
    DcmFileFormat copy(original.getAndRemoveDataset(), OFFalse);
    DcmDataset& data = *copy.getDataset();
    requireImage(data, source);
    if (const std::optional<RefusalFinding> refusal =
            refusalFor(data, how.profile, options.sendBurnedIn || options.cleanBurnedIn)) {
        throw Refused{refusal->why, SessionError{errors::kPathFileAccessError, refusal->reason}};
    }
    const std::optional<CleanedPixels> cleaning = planCleaning(data, options);
    if (cleaning) {
        blackOutBoxes(data, cleaning->boxes);
    }

    CopyPlan plan = planCopy(data, options, how);
    const IdentityTraces identity(data);
    plan.how.identity = &identity;
    deidentify(data, plan.how);
    writeTableValues(data, plan, options);
    completeEquipmentModule(data);
    recordDeidentification(data, plan.how);
    if (cleaning) {
        recordPixelCleaning(data);
    }

    const QString target = QDir::toNativeSeparators(
        QDir(options.tempFolder).filePath(plan.sopInstanceUid + QStringLiteral(".dcm")));
    if (!turn.mayTake(target)) {
        throw Refused{
            CopyRefusal::SameInstance,
            SessionError{errors::kFileAlreadyExists,
                         QStringLiteral("the same image (SOP Instance UID) as ") +
                             QFileInfo(target).fileName() + QStringLiteral(", already copied")}};
    }
    // Same transfer syntax as the source, so pixel data goes over byte for byte.
    saveDicomFileWhole(copy, target);
    cleaned = cleaning;
    return target;
}

}  // namespace

std::optional<DeidentificationProfile> profileNamed(const QString& setting) {
    const QString name = setting.trimmed();
    if (name.isEmpty()) {
        return DeidentificationProfile::Default;
    }
    if (name.compare(QStringLiteral("Basic"), Qt::CaseInsensitive) == 0) {
        return DeidentificationProfile::Basic;
    }
    return std::nullopt;
}

std::optional<quint16> profileOptionsNamed(const QString& setting) {
    quint16 chosen = 0;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString& name : setting.split(separators, Qt::SkipEmptyParts)) {
        const std::span<const ProfileOption> known = profileOptions();
        const auto found = std::find_if(known.begin(), known.end(), [&name](const auto& option) {
            return name.compare(QLatin1String(option.name), Qt::CaseInsensitive) == 0;
        });
        if (found == known.end()) {
            return std::nullopt;
        }
        chosen |= found->bit;
    }
    return chosen;
}

AnonymizeOutcome anonymizeDicomFile(const QString& source, const AnonymizeOptions& options) {
    AnonymizeOutcome outcome;
    ToolkitLogCapture capture;
    try {
        ClaimTurn turn(options);
        outcome.path = writeAnonymizedCopy(source, options, turn, outcome.cleaned);
    } catch (const Refused& refused) {
        outcome.refusal = refused.why;
        outcome.error = refused.reason;
    } catch (...) {
        outcome.error = currentFailure();
    }
    outcome.toolkitLog = capture.takeLines();
    return outcome;
}

QString blackoutRulesPath(const SessionContext& context) {
    const QString setting = context.settings.BlackoutRules.trimmed();
    if (setting.isEmpty()) {
        return context.paths.file(QString::fromLatin1(kBlackoutRulesFile));
    }
    return QDir::isAbsolutePath(setting) ? setting : context.paths.file(setting);
}

AnonymizeOptions anonymizeOptions(const SessionContext& context) {
    AnonymizeOptions options;
    options.tempFolder = context.paths.temp();
    options.accessionNumber = context.values.UserName;
    options.legacyHexUids = context.settings.LegacyHexUIDs;
    options.profile = context.settings.DeidentificationProfile;
    options.profileOptions = context.settings.DeidentificationOptions;
    const QString burnedIn = context.settings.BurnedInAnnotation.trimmed();
    options.sendBurnedIn = burnedIn.compare(QStringLiteral("Send"), Qt::CaseInsensitive) == 0;
    options.cleanBurnedIn = burnedIn.compare(QStringLiteral("Clean"), Qt::CaseInsensitive) == 0;
    if (options.cleanBurnedIn) {
        options.blackoutRules =
            std::make_shared<const BlackoutRules>(BlackoutRules::load(blackoutRulesPath(context)));
    }
    return options;
}

QString reportAnonymizeOutcome(SessionContext& context, const AnonymizeOutcome& outcome) {
    const QString procedure = QStringLiteral("AnonymizeImage");
    for (const ToolkitLogLine& line : outcome.toolkitLog) {
        logToolkitLine(context.log, line, procedure);
    }
    if (!outcome.error) {
        return outcome.path;
    }
    // Shown also when the session runs silently: a copy that could not be made is never
    // passed over without the person knowing.
    reportFailure(context, procedure,
                  FailureReport::errorLogAndMessage(
                      QCoreApplication::translate("DicomAnonymizer", kAnonymizeFailedText)),
                  *outcome.error);
    return {};
}

QString AnonymizeImage(SessionContext& context, const QString& source) {
    return reportAnonymizeOutcome(context, anonymizeDicomFile(source, anonymizeOptions(context)));
}

}  // namespace quillbox
