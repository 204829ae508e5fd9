/*
 * Builds the before/after rows for two DICOM files by walking their data sets side by side.
 * compareDicomHeaders loads both files into a Side each and picks each side's text encoding.
 * Walk::items then merges the two element lists by tag. pair writes one row per attribute and, for
 * sequences, calls sequence, which writes an "Item N" row per index and walks that item's elements
 * one level deeper. Every row goes into one shared vector in walk order, so a sequence's row
 * always comes before its items' rows.
 */
#include "upload/HeaderComparison.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfcache.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvr.h>

#include <array>
#include <vector>

#include "platform/DicomFileIo.h"

namespace quillbox {
namespace {

// Longer values are too much to read into a line; binary ones longer than a few numbers
// are shown by size (pixel data, overlays, private blobs).
constexpr Uint32 kLongestShownText = 1024;
// For example, a 2-byte US value is shown as text, while a 100-byte OB value shows as "(100
// bytes)".
constexpr Uint32 kLongestShownBinary = 64;
// A 200000-byte value is read in four pieces: three of 65536 bytes and a last one of 3392.
constexpr Uint32 kCompareChunk = 64 * 1024;

// One side of the walk: a file's data set, its text encoding and the cache that keeps the
// file open while large values are compared piecewise.
struct Side {
    DcmFileFormat file;
    bool utf8 = false;
    DcmFileCache cache;
};

// These VRs get the 64-byte limit; every other VR gets the 1024-byte limit.
bool isBinaryVr(DcmEVR vr) {
    switch (vr) {
        case EVR_OB:
        case EVR_OW:
        case EVR_OF:
        case EVR_OD:
        case EVR_OL:
        case EVR_OV:
        case EVR_UN:
        case EVR_ox:
        case EVR_px:
        case EVR_pixelItem:
        case EVR_lt:
        case EVR_PixelData:
        case EVR_OverlayData:
            return true;
        default:
            return false;
    }
}

bool isShownWhole(DcmElement& element) {
    const Uint32 length = element.getLength();
    // Undefined-length (encapsulated) values are never shown whole, so they go to the size text
    // and the piecewise comparison.
    if (length == DCM_UndefinedLength) {
        return false;
    }
    return length <= (isBinaryVr(element.ident()) ? kLongestShownBinary : kLongestShownText);
}

QString sizeText(DcmElement& element) {
    const Uint32 length = element.getLength();
    if (length == DCM_UndefinedLength || element.getLengthField() == DCM_UndefinedLength) {
        return QStringLiteral("(encapsulated)");
    }
    return QStringLiteral("(%1 bytes)").arg(length);
}

QString valueText(DcmElement& element, bool utf8) {
    if (!isShownWhole(element)) {
        return sizeText(element);
    }
    OFString value;
    // A value the toolkit cannot give as text still gets a row, with a marker in place of the
    // value.
    if (element.getOFStringArray(value).bad()) {
        return QStringLiteral("(unreadable)");
    }
    // Only a data set that writtenInUtf8 accepts is decoded as UTF-8; every other character set is
    // read as Latin-1.
    return utf8 ? QString::fromUtf8(value.c_str(), qsizetype(value.length()))
                : QString::fromLatin1(value.c_str(), qsizetype(value.length()));
}

// Compares two values too long to show, a chunk at a time from their files. Encapsulated
// values cannot be read in pieces: they are reported as not compared rather than guessed.
HeaderChange compareLongValues(DcmElement& before, Side& left, DcmElement& after, Side& right) {
    const Uint32 length = before.getLength();
    if (length == DCM_UndefinedLength || before.getLengthField() == DCM_UndefinedLength ||
        after.getLengthField() == DCM_UndefinedLength) {
        return HeaderChange::NotCompared;
    }
    // Both lengths are defined at this point, so a different byte count is a change without
    // reading anything.
    if (length != after.getLength()) {
        return HeaderChange::Changed;
    }
    std::vector<char> a(kCompareChunk);
    std::vector<char> b(kCompareChunk);
    for (Uint32 offset = 0; offset < length; offset += kCompareChunk) {
        const Uint32 n = std::min(kCompareChunk, length - offset);
        if (before.getPartialValue(a.data(), offset, n, &left.cache).bad() ||
            after.getPartialValue(b.data(), offset, n, &right.cache).bad()) {
            return HeaderChange::NotCompared;
        }
        // Only the first n bytes are compared, because the last chunk of the buffers may hold
        // stale bytes from the previous round.
        if (!std::equal(a.begin(), a.begin() + n, b.begin())) {
            return HeaderChange::Changed;
        }
    }
    return HeaderChange::Same;
}

class Walk {
  public:
    Walk(Side& left, Side& right, std::vector<HeaderRow>& rows)
        : left_(left), right_(right), rows_(rows) {}

    void items(DcmItem* before, DcmItem* after, int depth);

  private:
    void pair(DcmElement* before, DcmElement* after, int depth);
    void sequence(DcmSequenceOfItems* before, DcmSequenceOfItems* after, int depth);

    Side& left_;
    Side& right_;
    std::vector<HeaderRow>& rows_;
};

// A null item, where one side has fewer sequence items, counts as empty, so every element on the
// other side becomes Added or Removed.
void Walk::items(DcmItem* before, DcmItem* after, int depth) {
    // Both item lists are kept in ascending tag order by the toolkit: a merge pairs them.
    const unsigned long leftCount = before != nullptr ? before->card() : 0;
    const unsigned long rightCount = after != nullptr ? after->card() : 0;
    unsigned long i = 0;
    unsigned long j = 0;
    while (i < leftCount || j < rightCount) {
        DcmElement* a = i < leftCount ? before->getElement(i) : nullptr;
        DcmElement* b = j < rightCount ? after->getElement(j) : nullptr;
        // Example: left (0008,0020),(0010,0010) and right (0010,0010),(0010,0020) give Removed,
        // then a pair, then Added.
        if (a != nullptr && b != nullptr && a->getTag() == b->getTag()) {
            pair(a, b, depth);
            ++i;
            ++j;
        } else if (b == nullptr || (a != nullptr && a->getTag() < b->getTag())) {
            pair(a, nullptr, depth);
            ++i;
        } else {
            pair(nullptr, b, depth);
            ++j;
        }
    }
}

void Walk::pair(DcmElement* before, DcmElement* after, int depth) {
    // items passes at least one non-null element, so known always exists.
    DcmElement* known = before != nullptr ? before : after;
    DcmTag tag = known->getTag();
    HeaderRow row;
    row.depth = depth;
    row.tag = QString::fromLatin1(tag.toString().c_str());
    row.name = QString::fromLatin1(tag.getTagName());
    const bool isSequence = known->ident() == EVR_SQ;
    if (before != nullptr) {
        row.before = isSequence ? QString() : valueText(*before, left_.utf8);
    }
    if (after != nullptr) {
        row.after = isSequence ? QString() : valueText(*after, right_.utf8);
    }
    if (before == nullptr) {
        row.change = HeaderChange::Added;
    } else if (after == nullptr) {
        row.change = HeaderChange::Removed;
    } else if (isSequence || (isShownWhole(*before) && isShownWhole(*after))) {
        row.change = row.before == row.after ? HeaderChange::Same : HeaderChange::Changed;
    } else {
        row.change = compareLongValues(*before, left_, *after, right_);
    }
    // The index is kept because the vector holds a copy of row, and only that stored copy is
    // raised to Changed.
    const size_t at = rows_.size();
    rows_.push_back(row);
    if (isSequence) {
        sequence(static_cast<DcmSequenceOfItems*>(before), static_cast<DcmSequenceOfItems*>(after),
                 depth + 1);
        // A sequence whose items differ somewhere is itself changed.
        for (size_t k = at + 1; k < rows_.size() && row.change == HeaderChange::Same; ++k) {
            if (rows_[k].change != HeaderChange::Same) {
                rows_[at].change = HeaderChange::Changed;
                break;
            }
        }
    }
}

void Walk::sequence(DcmSequenceOfItems* before, DcmSequenceOfItems* after, int depth) {
    const unsigned long leftCount = before != nullptr ? before->card() : 0;
    const unsigned long rightCount = after != nullptr ? after->card() : 0;
    // Items are paired by position, so removing the first item makes every later pair compare
    // different items.
    for (unsigned long k = 0; k < std::max(leftCount, rightCount); ++k) {
        DcmItem* a = k < leftCount ? before->getItem(k) : nullptr;
        DcmItem* b = k < rightCount ? after->getItem(k) : nullptr;
        HeaderRow row;
        row.depth = depth;
        row.tag = QStringLiteral("(fffe,e000)");
        row.name = QStringLiteral("Item %1").arg(k + 1);
        // An item row stays Same even when its elements differ; the sequence row above it catches
        // that.
        row.change = a == nullptr   ? HeaderChange::Added
                     : b == nullptr ? HeaderChange::Removed
                                    : HeaderChange::Same;
        rows_.push_back(row);
        items(a, b, depth + 1);
    }
}

// A missing Specific Character Set leaves charset empty, which counts as Latin-1; any value
// containing "192" counts as UTF-8.
bool writtenInUtf8(DcmDataset& data) {
    OFString charset;
    data.findAndGetOFStringArray(DCM_SpecificCharacterSet, charset);
    return QString::fromLatin1(charset.c_str()).contains(QStringLiteral("192"));
}

}  // namespace

std::vector<HeaderRow> compareDicomHeaders(const QString& original, const QString& copy) {
    Side left;
    Side right;
    // Both files are loaded before any comparison, so a load failure leaves no partial rows.
    loadDicomFile(left.file, original);
    loadDicomFile(right.file, copy);
    left.utf8 = writtenInUtf8(*left.file.getDataset());
    right.utf8 = writtenInUtf8(*right.file.getDataset());
    std::vector<HeaderRow> rows;
    // Depth 0 marks the data sets' own attributes; the original is the before side and the copy
    // the after side.
    Walk(left, right, rows).items(left.file.getDataset(), right.file.getDataset(), 0);
    return rows;
}

}  // namespace quillbox
