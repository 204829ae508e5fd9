/*
 * Turns the top-level Patient ID and Patient's Name into two lists of lowercase, trimmed strings:
 * whole_ holds values a kept text may not equal, and contained_ holds the longer ones a kept text
 * may not hold as a whole word. foundIn normalises each value the same way before comparing, so
 * case and padding never hide a match. The lists are filled once by the constructor and only read
 * afterwards. checks is a separate filter that picks which elements are worth testing at all.
 */
#include "upload/DicomAnonymizerIdentity.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <algorithm>
#include <cctype>

namespace quillbox {
namespace {

// Strips the space and NUL padding of DICOM values from both ends, so " DOE\0" gives "DOE". A
// value that is all padding gives an empty string.
OFString trimmed(const OFString& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && (text[begin] == ' ' || text[begin] == '\0')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\0')) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Lowers only bytes below 0x80, so multi-byte characters pass unchanged and case is ignored only
// for ASCII letters.
OFString lowered(OFString text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            text[i] = char(std::tolower(c));
        }
    }
    return text;
}

// Letters and digits of any script continue a word; bytes above 0x7F are taken as letters.
bool continuesWord(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || std::isalnum(byte) != 0;
}

// Tries every occurrence, moving one byte on each time, until one has a word boundary on both
// sides. For example, "ann" in "joanne ann" fails at offset 2 because 'o' comes before it, then
// matches at offset 7.
bool containsWord(const OFString& haystack, const OFString& needle) {
    for (size_t at = haystack.find(needle); at != OFString_npos;
         at = haystack.find(needle, at + 1)) {
        const size_t end = at + needle.size();
        const bool startsWord = at == 0 || !continuesWord(haystack[at - 1]);
        const bool endsWord = end == haystack.size() || !continuesWord(haystack[end]);
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

// Empty strings are skipped, so an absent ID or name never matches anything.
void addUnique(std::vector<OFString>& list, const OFString& text) {
    if (!text.empty() && std::find(list.begin(), list.end(), text) == list.end()) {
        list.push_back(text);
    }
}

}  // namespace

IdentityTraces::IdentityTraces(DcmItem& topLevel) {
    OFString id;
    topLevel.findAndGetOFStringArray(DCM_PatientID, id);
    id = lowered(trimmed(id));
    addUnique(whole_, id);
    // Shorter IDs go only into whole_, so they match only a value equal to them.
    if (id.size() >= 4) {
        addUnique(contained_, id);
    }
    OFString name;
    topLevel.findAndGetOFStringArray(DCM_PatientName, name);
    name = lowered(trimmed(name));
    addUnique(whole_, name);
    // The parts of a person name: family, given, middle, prefix, suffix, in each of its
    // representations (alphabetic, ideographic, phonetic).
    size_t start = 0;
    // The condition uses <=, so an empty last part after a trailing '^' or '=' is still visited,
    // and addUnique then drops it. "doe^john" yields the parts "doe" and "john".
    while (start <= name.size()) {
        size_t end = name.find_first_of("^=", start);
        if (end == OFString_npos) {
            end = name.size();
        }
        // Each component is trimmed on its own, since padding may sit inside the name next to a
        // delimiter.
        const OFString part = trimmed(name.substr(start, end - start));
        addUnique(whole_, part);
        if (part.size() >= 3) {
            addUnique(contained_, part);
        }
        start = end + 1;
    }
}

// The same trim and lowercase as the constructor, so both sides compare in one form. An empty
// value never matches.
bool IdentityTraces::foundIn(const OFString& value) const {
    const OFString text = lowered(trimmed(value));
    if (text.empty()) {
        return false;
    }
    return std::find(whole_.begin(), whole_.end(), text) != whole_.end() ||
           std::any_of(contained_.begin(), contained_.end(),
                       [&text](const OFString& needle) { return containsWord(text, needle); });
}

bool IdentityTraces::checks(const DcmElement& element) {
    // The code triplets of coded entries (value, scheme, meaning) name concepts, not people.
    const DcmTagKey tag = element.getTag().getXTag();
    if (tag.getGroup() == 0x0008 && tag.getElement() >= 0x0100 && tag.getElement() <= 0x0120) {
        return false;
    }
    // Only the text and person-name VRs pass; dates, codes, numbers and UIDs never reach foundIn.
    switch (element.ident()) {
        case EVR_SH:
        case EVR_LO:
        case EVR_ST:
        case EVR_LT:
        case EVR_UT:
        case EVR_UC:
        case EVR_PN:
            return true;
        default:
            return false;
    }
}

}  // namespace quillbox
