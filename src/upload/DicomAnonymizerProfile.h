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

// One row of the standard's attribute confidentiality table.
struct ProfileRule {
    quint16 group;
    quint16 element;
    quint16 groupMask;      // 0xFF00 for the table's repeating groups ("60xx")
    quint16 elementMask;    // 0x0000 when every element of the group is meant ("xxxx")
    quint8 basic;           // ProfileActionBits
    bool keptWithDates;     // the Retain Longitudinal Temporal Information option keeps it
    bool directIdentifier;  // identifies the patient directly: removed or emptied by default
    const char* name;

    bool matches(quint16 g, quint16 e) const {
        return (g & groupMask) == group && (e & elementMask) == element;
    }
};

// The table, sorted by tag; generated from the standard (tools/generate_profile_table.py).
std::span<const ProfileRule> profileRules();
// The standard's edition the table was generated from, e.g. "2023b".
const char* profileTableEdition();

}  // namespace quillbox
