#pragma once

#include <QString>

namespace quillbox {

// How deep sequences may nest in a file that goes to the DICOM toolkit's reader. The
// standard's objects stay far below it (structured reports reach a few dozen levels); the
// toolkit reads nested sequences recursively and overflows a thread's stack at a few
// thousand levels, also in our own walks over the data.
inline constexpr int kMaxSequenceDepth = 128;

// How large a deflated data set may grow when inflated. The toolkit holds every value of a
// deflated data set in memory (it cannot leave them in a compressed file to be read later),
// so a few megabytes of a sender's zeros would otherwise become gigabytes of ours. Images
// of this size are sent uncompressed or in an image compression, never deflated.
inline constexpr qint64 kMaxInflatedBytes = 256LL * 1024 * 1024;

enum class DicomFileVerdict {
    Readable,    // the toolkit may read it
    Unreadable,  // the file cannot be opened or read
    NotDicom,    // no DICOM structure at all
    CutShort,    // a value, a header or an open sequence runs past the end of the file
    Damaged,     // lengths or delimiters that contradict each other
    TooDeep,     // sequences nested deeper than the limit
    TooLarge,    // a deflated data set that inflates beyond the limit
};

struct DicomFileCheck {
    DicomFileVerdict verdict = DicomFileVerdict::Readable;
    QString reason;  // for a person: what is wrong, empty when readable

    bool readable() const { return verdict == DicomFileVerdict::Readable; }
};

// Walks the structure of a DICOM file (tags, lengths, sequences and items) without recursion
// and without keeping values, as the toolkit would read it: meta header, then the data set in
// its transfer syntax (inflating a deflated one). Only a file that passes goes to the
// toolkit's reader, which trusts lengths and recurses into sequences. Cost: one pass over the
// headers; values are skipped by seeking, and a value that would take a deflated data set past
// `maxInflated` bytes is refused before it is inflated.
DicomFileCheck checkDicomFile(const QString& path, int maxDepth = kMaxSequenceDepth,
                              qint64 maxInflated = kMaxInflatedBytes);

}  // namespace quillbox
