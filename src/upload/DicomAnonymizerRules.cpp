#include "upload/DicomAnonymizerRules.h"

#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvrobow.h>

#include <QStringList>
#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "upload/DicomAnonymizerIdentity.h"

namespace quillbox {
namespace {

using VS = ValueSource;
using A = AttributeAction;

constexpr std::array<AttributeRule, 21> kRules = {{
    {0x0020, 0x000D, "Study Instance UID", A::Replace, VS::DerivedStudyUid},
    {0x0020, 0x000E, "Series Instance UID", A::Replace, VS::DerivedSeriesUid},
    {0x0008, 0x0050, "Accession Number", A::Replace, VS::AccessionNumber},
    {0x0008, 0x0018, "SOP Instance UID", A::Replace, VS::NewSopInstanceUid},
    {0x0008, 0x0020, "Study Date", A::Replace, VS::SourceStudyDate},
    {0x0008, 0x0021, "Series Date", A::Replace, VS::StudyDateWhenValid},
    {0x0008, 0x0022, "Acquisition Date", A::Replace, VS::StudyDateWhenValid},
    {0x0008, 0x0023, "Content Date", A::Replace, VS::StudyDateWhenValid},
    {0x0008, 0x0012, "Instance Creation Date", A::Empty, VS::None},
    {0x0008, 0x0030, "Study Time", A::Replace, VS::SourceStudyTime},
    {0x0008, 0x1060, "Name of Physician(s) Reading Study", A::Empty, VS::None},
    {0x0008, 0x1070, "Operators' Name", A::Empty, VS::None},
    {0x0008, 0x0080, "Institution Name", A::Empty, VS::None},
    {0x0008, 0x0090, "Referring Physician's Name", A::Empty, VS::None},
    {0x0008, 0x1040, "Institutional Department Name", A::Empty, VS::None},
    {0x0010, 0x0010, "Patient's Name", A::Replace, VS::HashedPatientName},
    {0x0010, 0x0020, "Patient ID", A::Replace, VS::HashedPatientId},
    {0x0010, 0x0030, "Patient's Birth Date", A::Replace, VS::BirthDate},
    {0x0010, 0x4000, "Patient Comments", A::Empty, VS::None},
    {0x0032, 0x1032, "Requesting Physician", A::Empty, VS::None},
    {0x0032, 0x1033, "Requesting Service", A::Empty, VS::None},
}};

// The confidentiality table by tag: most rows name one tag, a few a repeating group.
class ProfileIndex {
  public:
    ProfileIndex() {
        for (const ProfileRule& rule : profileRules()) {
            if (rule.groupMask == 0xFFFF && rule.elementMask == 0xFFFF) {
                exact_.emplace(key(rule.group, rule.element), &rule);
            } else {
                masked_.push_back(&rule);
            }
        }
    }

    const ProfileRule* find(quint16 group, quint16 element) const {
        if (const auto found = exact_.find(key(group, element)); found != exact_.end()) {
            return found->second;
        }
        for (const ProfileRule* rule : masked_) {
            if (rule->matches(group, element)) {
                return rule;
            }
        }
        return nullptr;
    }

  private:
    static quint32 key(quint16 group, quint16 element) { return quint32(group) << 16 | element; }

    std::unordered_map<quint32, const ProfileRule*> exact_;
    std::vector<const ProfileRule*> masked_;
};

enum class Treatment { Keep, Remove, Empty, Dummy, ReplaceUids };

// The sequences the table may remove or empty that every module defining them holds as
// Type 2: the Acquisition Context Sequence (waveforms such as ECGs, enhanced images).
bool alwaysTypeTwo(const DcmTagKey& tag) {
    return tag == DcmTagKey(0x0040, 0x0555);
}

Treatment treatmentFor(const ProfileRule& rule, const DcmElement& element,
                       const Deidentification& how) {
    if (!how.applies(rule)) {
        return Treatment::Keep;
    }
    const bool sequence = element.ident() == EVR_SQ;
    const quint8 action = rule.basic;
    if (action & kReplaceUid) {
        if (sequence) {
            return Treatment::Keep;  // the UIDs inside are replaced by their own rows
        }
        if (element.ident() == EVR_UI) {
            return Treatment::ReplaceUids;
        }
        // A UID the toolkit cannot read as one cannot be replaced either.
        return Treatment::Remove;
    }
    // A sequence has no harmless stand-in for its content: it goes, or is emptied, or (where
    // only a dummy will do) holds one empty item. Where the table lets the object's
    // definition decide, one that is Type 2 wherever it is defined stays present, emptied: an
    // empty Type 3 sequence is as wrong as a missing Type 2 one.
    if (sequence) {
        if (action & kEmpty && (!(action & kRemove) || alwaysTypeTwo(element.getTag()))) {
            return Treatment::Empty;
        }
        return action & kRemove ? Treatment::Remove : Treatment::Dummy;
    }
    // Other values take a stand-in where the table allows one: it tells nothing and keeps the
    // attribute present where the object's definition requires it.
    return action & kDummy ? Treatment::Dummy
                           : (action & kEmpty ? Treatment::Empty : Treatment::Remove);
}

void replaceUids(DcmElement& element, const UidReplacement& replaceUid) {
    OFString value;
    element.getOFStringArray(value);
    QStringList uids = QString::fromLatin1(value.c_str(), qsizetype(value.size())).split(u'\\');
    for (QString& uid : uids) {
        uid = uid.trimmed().remove(QChar(u'\0'));
        if (!uid.isEmpty()) {
            uid = replaceUid(uid);
        }
    }
    element.putOFStringArray(OFString(uids.join(u'\\').toLatin1().constData()));
}

// The stand-in of a value held as text: a date, time or age that reads as none, a word for
// text, 0 for numbers; nullptr for representations not held as text.
const char* dummyText(DcmEVR vr) {
    switch (vr) {
        case EVR_DA:
            return "19000101";
        case EVR_DT:
            return "19000101000000";
        case EVR_TM:
            return "000000";
        case EVR_AS:
            return "000D";
        case EVR_AE:
        case EVR_CS:
        case EVR_LO:
        case EVR_LT:
        case EVR_PN:
        case EVR_SH:
        case EVR_ST:
        case EVR_UC:
        case EVR_UR:
        case EVR_UT:
            return "ANONYMIZED";
        case EVR_DS:
        case EVR_IS:
        case EVR_US:
        case EVR_SS:
        case EVR_UL:
        case EVR_SL:
        case EVR_FL:
        case EVR_FD:
        case EVR_SV:
        case EVR_UV:
            return "0";
        default:
            return nullptr;
    }
}

void putDummy(DcmElement& element, const UidReplacement& replaceUid) {
    const DcmEVR vr = element.ident();
    if (vr == EVR_SQ) {
        auto& sequence = static_cast<DcmSequenceOfItems&>(element);
        sequence.clear();
        sequence.append(new DcmItem());
        return;
    }
    if (vr == EVR_UI) {
        replaceUids(element, replaceUid);
        return;
    }
    if (const char* text = dummyText(vr)) {
        element.putString(text);
        return;
    }
    if (vr == EVR_OB || vr == EVR_OW || vr == EVR_UN) {
        if (auto* bytes = dynamic_cast<DcmOtherByteOtherWord*>(&element)) {
            const Uint8 zeros[2] = {0, 0};
            bytes->putUint8Array(zeros, 2);
            return;
        }
    }
    element.clear();
}

void deidentifyItem(DcmItem& item, const Deidentification& how);

void deidentifyItems(DcmElement& element, const Deidentification& how) {
    if (element.ident() != EVR_SQ) {
        return;
    }
    auto& sequence = static_cast<DcmSequenceOfItems&>(element);
    for (unsigned long i = 0; i < sequence.card(); ++i) {
        if (DcmItem* item = sequence.getItem(i)) {
            deidentifyItem(*item, how);
        }
    }
}

// A kept element: a sequence's items are walked in turn; a text that spells the patient's
// identity is emptied.
void keepElement(DcmElement& element, const Deidentification& how) {
    if (element.ident() == EVR_SQ) {
        deidentifyItems(element, how);
        return;
    }
    if (how.identity == nullptr || !IdentityTraces::checks(element)) {
        return;
    }
    OFString value;
    if (element.getOFStringArray(value).good() && how.identity->foundIn(value)) {
        element.clear();
    }
}

// The attribute table's emptied names (institution, department, physicians, operators,
// comments) are emptied wherever they stand under the program's own rules: an item of a
// sequence names the same people and places as the top level.
bool emptiedByTable(const DcmElement& element, const Deidentification& how) {
    if (how.profile != DeidentificationProfile::Default || element.ident() == EVR_SQ) {
        return false;
    }
    const quint16 group = element.getGTag();
    const quint16 number = element.getETag();
    return std::any_of(kRules.begin(), kRules.end(), [&](const AttributeRule& rule) {
        return rule.action == A::Empty && rule.group == group && rule.element == number;
    });
}

void deidentifyItem(DcmItem& item, const Deidentification& how) {
    // Backwards, so that removing an element leaves the positions still to visit valid.
    for (unsigned long i = item.card(); i-- > 0;) {
        DcmElement* element = item.getElement(i);
        if (element == nullptr) {
            continue;
        }
        const quint16 group = element->getGTag();
        // Private attributes go at every depth: vendors hide identifying data in them.
        if (group % 2 == 1 || group == 0x0002) {
            delete item.remove(i);
            continue;
        }
        if (emptiedByTable(*element, how)) {
            element->clear();
            continue;
        }
        const ProfileRule* rule = findProfileRule(group, element->getETag());
        switch (rule != nullptr ? treatmentFor(*rule, *element, how) : Treatment::Keep) {
            case Treatment::Remove:
                delete item.remove(i);
                break;
            case Treatment::Empty:
                element->clear();
                break;
            case Treatment::Dummy:
                putDummy(*element, how.replaceUid);
                break;
            case Treatment::ReplaceUids:
                replaceUids(*element, how.replaceUid);
                break;
            case Treatment::Keep:
                keepElement(*element, how);
                break;
        }
    }
}

}  // namespace

std::span<const AttributeRule> attributeRules() {
    return kRules;
}

const ProfileRule* findProfileRule(quint16 group, quint16 element) {
    static const ProfileIndex index;
    return index.find(group, element);
}

bool Deidentification::applies(const ProfileRule& rule) const {
    if (profile == DeidentificationProfile::Basic) {
        return (rule.retainedBy & options) == 0;
    }
    // Every UID is replaced under both profiles, at every depth with one mapping: an original
    // UID left in a reference would point back at the source.
    return rule.directIdentifier || (rule.basic & kReplaceUid) != 0;
}

void deidentify(DcmItem& dataSet, const Deidentification& how) {
    deidentifyItem(dataSet, how);
}

}  // namespace quillbox
