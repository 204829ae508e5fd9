/*
 * Writes into a copy's top level the attributes that say it was de-identified.
 * recordDeidentification sets Patient Identity Removed and clears any Method Code Sequence from
 * the source. It then writes either the program's own method text (Default profile), or the Basic
 * profile's code plus one code per chosen option, with the meanings joined as the method's values.
 * recordPixelCleaning must run after it, because it appends to the sequence and the method value
 * that are already there. Every write goes through check, which throws SessionFailure naming the
 * attribute.
 */
#include "upload/DicomAnonymizerMethod.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <QStringList>

#include "core/SessionError.h"

namespace quillbox {
namespace {

struct Code {
    const char* value;
    const char* meaning;
};

constexpr Code kBasicProfileCode = {"113100", "Basic Application Confidentiality Profile"};
constexpr Code kCleanPixelDataCode = {"113101", "Clean Pixel Data Option"};

// The message joins the attribute's name and the toolkit's status text.
void check(const OFCondition& status, const char* what) {
    if (status.bad()) {
        throw SessionFailure(makeError(errors::kInvalidProcedureCall,
                                       QString::fromLatin1(what) + QStringLiteral(": ") +
                                           QString::fromLocal8Bit(status.text())));
    }
}

// Each call appends one new item under the "DCM" scheme. If the item cannot be created, check
// throws before item is dereferenced.
void appendCode(DcmItem& data, const Code& code) {
    DcmItem* item = nullptr;
    // -2: a new item at the end.
    check(data.findOrCreateSequenceItem(DCM_DeidentificationMethodCodeSequence, item, -2),
          "De-identification Method Code Sequence");
    check(item->putAndInsertString(DCM_CodeValue, code.value), "Code Value");
    check(item->putAndInsertString(DCM_CodingSchemeDesignator, "DCM"), "Coding Scheme Designator");
    check(item->putAndInsertString(DCM_CodeMeaning, code.meaning), "Code Meaning");
}

}  // namespace

void recordDeidentification(DcmItem& data, const Deidentification& how) {
    check(data.putAndInsertString(DCM_PatientIdentityRemoved, "YES"), "Patient Identity Removed");
    // Removed first because appendCode only appends, so items left from the source would otherwise
    // sit beside the new codes.
    data.findAndDeleteElement(DCM_DeidentificationMethodCodeSequence);
    if (how.profile != DeidentificationProfile::Basic) {
        check(data.putAndInsertString(DCM_DeidentificationMethod, kOwnMethodText),
              "De-identification Method");
        return;
    }
    // One value per code, each within the 64 characters of LO.
    QStringList method{QString::fromLatin1(kBasicProfileCode.meaning)};
    appendCode(data, kBasicProfileCode);
    // Codes and meanings follow the order of profileOptions, not the order the options were chosen
    // in.
    for (const ProfileOption& option : profileOptions()) {
        if (how.options & option.bit) {
            method << QString::fromLatin1(option.meaning);
            appendCode(data, Code{option.code, option.meaning});
        }
    }
    check(data.putAndInsertOFStringArray(DCM_DeidentificationMethod,
                                         method.join(u'\\').toLatin1().constData()),
          "De-identification Method");
}

void recordPixelCleaning(DcmItem& data) {
    check(data.putAndInsertString(DCM_BurnedInAnnotation, "NO"), "Burned In Annotation");
    appendCode(data, kCleanPixelDataCode);
    // Reads the existing method and adds the Clean Pixel Data meaning as one more value, so
    // earlier values are kept.
    OFString method;
    data.findAndGetOFStringArray(DCM_DeidentificationMethod, method);
    method += "\\";
    method += kCleanPixelDataCode.meaning;
    check(data.putAndInsertOFStringArray(DCM_DeidentificationMethod, method),
          "De-identification Method");
}

}  // namespace quillbox
