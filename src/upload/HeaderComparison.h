#pragma once

#include <QString>
#include <vector>

namespace quillbox {

// How an attribute of the anonymized copy differs from the original's.
enum class HeaderChange { Same, Changed, Removed, Added, NotCompared };

// One line of the before/after view: an attribute, or an item of a sequence (tag
// "(fffe,e000)", name "Item N"), at `depth` (0 for the data set's own attributes).
struct HeaderRow {
    int depth = 0;
    QString tag;  // "(0010,0010)"
    QString name;
    QString before;  // empty when the original lacks it
    QString after;   // empty when the copy lacks it
    HeaderChange change = HeaderChange::Same;
};

// The data sets of `original` and `copy` side by side, attribute by attribute in tag order,
// sequences and their items walked at every depth. Large binary values (pixel data among
// them) are never loaded: they show their size and are compared piecewise from the file, so
// a large image costs little memory. Throws SessionFailure when a file cannot be read.
std::vector<HeaderRow> compareDicomHeaders(const QString& original, const QString& copy);

}  // namespace quillbox
