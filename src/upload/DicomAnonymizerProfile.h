#pragma once

#include <QtGlobal>
#include <span>

namespace quillbox {

// What the standard's Basic de-identification profile does with an attribute. A row holds
// several bits where the standard lets the attribute's type in its IOD decide.
enum ProfileActionBits : quint8 {
    kRemove = 1,      // X: the attribute goes
    kEmpty = 2,       // Z: present with no value
    kDummy = 4,       // D: a harmless value of its VR
    kReplaceUid = 8,  // U: each UID replaced consistently
};

// The Basic profile's options the program offers (setting DeidentificationOptions): each
// keeps attributes the profile would otherwise take.
enum ProfileOptionBits : quint16 {
    kOptionRetainUIDs = 1,
    kOptionRetainDeviceIdentity = 2,
    kOptionRetainInstitutionIdentity = 4,
    kOptionRetainPatientCharacteristics = 8,
    kOptionRetainLongitudinalFullDates = 16,
};

// One option: its bit, its name in the setting, and how the copy names it in its
// De-identification Method Code Sequence (a code of the standard's CID 7050, scheme "DCM").
struct ProfileOption {
    quint16 bit;
    const char* name;
    const char* code;
    const char* meaning;
};

// One row of the standard's attribute confidentiality table.
struct ProfileRule {
    quint16 group;
    quint16 element;
    quint16 groupMask;      // 0xFF00 for the table's repeating groups ("60xx")
    quint16 elementMask;    // 0x0000 when every element of the group is meant ("xxxx")
    quint8 basic;           // ProfileActionBits
    quint16 retainedBy;     // ProfileOptionBits of the options that keep it
    bool directIdentifier;  // identifies the patient directly: removed or emptied by default
    const char* name;

    bool matches(quint16 g, quint16 e) const {
        return (g & groupMask) == group && (e & elementMask) == element;
    }
};

// The table, sorted by tag; generated from the standard (tools/generate_profile_table.py).
std::span<const ProfileRule> profileRules();
// The offered options, in the order of the table's columns.
std::span<const ProfileOption> profileOptions();
// The standard's edition the table was generated from, e.g. "2023b".
const char* profileTableEdition();

}  // namespace quillbox
