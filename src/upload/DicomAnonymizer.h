#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <span>

#include "core/SessionContext.h"
#include "core/SessionError.h"

namespace quillbox {

// MD5 of value followed by salt (Windows-1252 bytes), upper-case hexadecimal, cut to `length`
// characters: the same input gives the same text on every station.
QString ShortHash(const QString& value, const QString& salt, int length);

// "2.25." followed by the decimal value of a 16-byte UUID.
QString uidFromUuidBytes(const QByteArray& uuid);
// A name-based (version 3) UUID UID over MD5(oldUid followed by patientName): stable for one
// study (or series) of one patient, different for another patient.
QString derivedUid(const QString& oldUid, const QString& patientName);
// A random (version 4) UUID UID: new for every call.
QString newInstanceUid();

// What one anonymization needs besides the source; plain values, so a worker thread can use
// them while the session goes on.
struct AnonymizeOptions {
    QString tempFolder;          // the copy lands here, named after its new SOP Instance UID
    QString accessionNumber;     // the session's UserName
    bool legacyHexUids = false;  // Study/Series UIDs as 20 hex characters, as older senders did
};

// The data kept of one anonymization: the copy's path, or the error that stopped it.
struct AnonymizeOutcome {
    QString path;
    std::optional<SessionError> error;
};

// Where each attribute's new value comes from.
enum class ValueSource {
    DerivedStudyUid,
    DerivedSeriesUid,
    NewSopInstanceUid,
    AccessionNumber,
    HashedPatientName,
    HashedPatientId,
    BirthDate,
    SourceStudyDate,
    SourceStudyTime,
    None,  // for the Empty action
};

// What happens to an attribute of the table. Both create the attribute when the source lacks
// it; an emptied attribute stays present with an empty value.
enum class AttributeAction { Replace, Empty };

// One row of the attribute table: the tag (group, element), its name, the action and the
// source of the new value. Every listed attribute is written; private
// attributes are removed separately, at every depth.
struct AttributeRule {
    quint16 group;
    quint16 element;
    const char* name;
    AttributeAction action;
    ValueSource source;
};

// The table, in the order the values are written.
std::span<const AttributeRule> attributeRules();

// Reads `source`, writes its anonymized copy into options.tempFolder and returns the copy's
// path. Touches no session state, raises no event and never modifies the source: safe to
// run on a worker thread. `sopInstanceUid` names the copy; empty means a new one is made.
AnonymizeOutcome anonymizeDicomFile(const QString& source, const AnonymizeOptions& options,
                                    const QString& sopInstanceUid = {});

// The options the session's current values give.
AnonymizeOptions anonymizeOptions(const SessionContext& context);

// The session's anonymizer: the copy's path, or "" after the failure has been logged
// ("AnonymizeImage") and told to the person. Session thread only.
QString AnonymizeImage(SessionContext& context, const QString& source);
// The failure half of AnonymizeImage, for outcomes computed elsewhere.
void reportAnonymizeFailure(SessionContext& context, const SessionError& error);

inline constexpr const char* kAnonymizeFailedText = "Problem converting image to anonymous";

}  // namespace quillbox
