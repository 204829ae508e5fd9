#pragma once

#include <QString>
#include <functional>
#include <span>

#include "upload/DicomAnonymizerProfile.h"

class DcmItem;

namespace quillbox {

class IdentityTraces;

// Where each attribute's new value comes from.
enum class ValueSource {
    DerivedStudyUid,
    DerivedSeriesUid,
    NewSopInstanceUid,
    AccessionNumber,
    HashedPatientName,
    HashedPatientId,
    BirthDate,
    SourceStudyDate,     // written back as it was
    StudyDateWhenValid,  // the Study Date when it is a valid date; else left as it is
    SourceStudyTime,
    None,  // for the Empty action
};

// What happens to an attribute of the table. Both create the attribute when the source lacks
// it; an emptied attribute stays present with an empty value.
enum class AttributeAction { Replace, Empty };

// One row of the attribute table: the tag (group, element), its name, the action and the
// source of the new value. Every listed attribute is written at the top level of the copy.
struct AttributeRule {
    quint16 group;
    quint16 element;
    const char* name;
    AttributeAction action;
    ValueSource source;
};

// The table, in the order the values are written.
std::span<const AttributeRule> attributeRules();

// Which rows of the standard's confidentiality table the walk applies.
enum class DeidentificationProfile {
    Default,  // the attributes that identify the patient directly
    Basic,    // the whole Basic profile, less what the chosen options keep
};

// The row of the confidentiality table for a tag, or nullptr.
const ProfileRule* findProfileRule(quint16 group, quint16 element);

// Gives the replacement of one UID; the same UID always gets the same replacement.
using UidReplacement = std::function<QString(const QString&)>;

// How the walk treats a data set.
struct Deidentification {
    DeidentificationProfile profile = DeidentificationProfile::Default;
    quint16 options = 0;  // ProfileOptionBits; the Basic profile only
    UidReplacement replaceUid;
    // When set, kept texts that spell the patient's ID or name are emptied.
    const IdentityTraces* identity = nullptr;

    // Whether the profile takes what the row names (the Default profile: the direct
    // identifiers; Basic: every row no chosen option keeps).
    bool applies(const ProfileRule& rule) const;
};

// Walks `dataSet` at every depth: removes private attributes (odd groups) and meta header
// elements, which have no place in a data set, and applies the profile's rows of the
// confidentiality table. Nesting must have been bounded before (checkDicomFile).
void deidentify(DcmItem& dataSet, const Deidentification& how);

}  // namespace quillbox
