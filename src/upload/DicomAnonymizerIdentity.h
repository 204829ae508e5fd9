#pragma once

#include <dcmtk/ofstd/ofstring.h>

#include <vector>

class DcmItem;
class DcmElement;

namespace quillbox {

// The patient's ID and name as the source spells them, to find them again in attributes the
// rules keep: sites copy the ID into the Study ID, the name into descriptions and comments.
// Compared as the data set's bytes, ASCII letters in any case. Valid on its own once made.
class IdentityTraces {
  public:
    // Reads Patient ID and Patient's Name of `topLevel`.
    explicit IdentityTraces(DcmItem& topLevel);

    // Whether a kept text value equals the ID, the whole name or one of its parts, or
    // contains, as a whole word, the ID (4 characters or more) or a part of the name (3 or
    // more). Shorter ones would strike common words and numbers.
    bool foundIn(const OFString& value) const;

    // Whether the element is a text the check applies to: free texts and names, not codes,
    // dates, numbers or UIDs.
    static bool checks(const DcmElement& element);

  private:
    std::vector<OFString> whole_;      // equal to the whole value
    std::vector<OFString> contained_;  // found as a word in the value
};

}  // namespace quillbox
