#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "upload/DicomHeaders.h"

// A header summary only needs a handful of text attributes from groups 0008 to 0020. Walking
// the bytes up to the pixel data costs a fraction of building the toolkit's data set, which
// matters when a disc or an archive export brings thousands of files. The walk answers only
// where it reads exactly what the toolkit reads: value types it knows with their length forms,
// the wanted attributes in the types the dictionary gives them, tags in ascending order (the
// toolkit sorts them, so a late one would change its answer), and clean ASCII, Latin-1 or UTF-8
// texts. Anything else (no preamble, big endian, deflate, other character sets, unknown types,
// odd padding) is left to the toolkit, so the quick path never gives a different answer, only a
// faster one. The structure itself (nesting, lengths) was checked before either runs.

namespace quillbox {
namespace {

constexpr quint32 tagOf(quint16 group, quint16 element) {
    return quint32(group) << 16 | element;
}

constexpr quint32 kCharacterSet = tagOf(0x0008, 0x0005);
constexpr quint32 kLastWanted = tagOf(0x0020, 0x0011);  // Series Number
constexpr quint32 kItem = tagOf(0xFFFE, 0xE000);
constexpr quint32 kItemEnd = tagOf(0xFFFE, 0xE00D);
constexpr quint32 kSequenceEnd = tagOf(0xFFFE, 0xE0DD);
constexpr quint32 kUndefinedLength = 0xFFFFFFFFu;
constexpr int kDeepestNesting = 16;
// A text value longer than this is not what the quick path is for.
constexpr size_t kLongestValue = size_t(1) << 20;

constexpr quint32 kPixelData = tagOf(0x7FE0, 0x0010);

struct Wanted {
    quint32 tag;
    const char* vr;  // the dictionary's: in another type the toolkit reads the value otherwise
    QString DicomHeaderSummary::*field;
};

const std::array<Wanted, 9> kWanted{{
    {tagOf(0x0008, 0x0020), "DA", &DicomHeaderSummary::studyDate},
    {tagOf(0x0008, 0x0060), "CS", &DicomHeaderSummary::modality},
    {tagOf(0x0008, 0x1030), "LO", &DicomHeaderSummary::studyDescription},
    {tagOf(0x0008, 0x103E), "LO", &DicomHeaderSummary::seriesDescription},
    {tagOf(0x0010, 0x0010), "PN", &DicomHeaderSummary::patientName},
    {tagOf(0x0010, 0x0020), "LO", &DicomHeaderSummary::patientId},
    {tagOf(0x0020, 0x000D), "UI", &DicomHeaderSummary::studyUid},
    {tagOf(0x0020, 0x000E), "UI", &DicomHeaderSummary::seriesUid},
    {kLastWanted, "IS", &DicomHeaderSummary::seriesNumber},
}};

// The bytes of a file, read on demand through a window that moves forward: the walk reads
// element headers and a few short texts, and passes over long values without reading them.
class FileBytes {
  public:
    explicit FileBytes(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {
        struct stat status {};
        if (fd_ >= 0 && ::fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
            size_ = size_t(status.st_size);
        }
    }
    ~FileBytes() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool open() const { return fd_ >= 0 && size_ > 0; }

    // Whether `count` bytes from `offset` are in the file; they are then readable with at().
    // A value longer than the quick path reads counts as missing.
    bool has(size_t offset, size_t count) {
        if (offset > size_ || count > size_ - offset || count > kLongestValue) {
            return false;
        }
        if (offset >= start_ && offset + count <= start_ + window_.size()) {
            return true;
        }
        return fill(offset, count);
    }
    const uchar* at(size_t offset) const { return window_.data() + (offset - start_); }

    // Whether `offset` is exactly the end of the file.
    bool endsAt(size_t offset) const { return offset == size_; }

  private:
    bool fill(size_t offset, size_t count) {
        const size_t wanted = std::min(std::max<size_t>(count, 16 * 1024), size_ - offset);
        window_.resize(wanted);
        start_ = offset;
        size_t filled = 0;
        while (filled < wanted) {
            const ssize_t got =
                ::pread(fd_, window_.data() + filled, wanted - filled, off_t(offset + filled));
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            filled += size_t(got);
        }
        window_.resize(filled);
        return count <= filled;
    }

    int fd_;
    size_t size_ = 0;
    size_t start_ = 0;
    std::vector<uchar> window_;
};

quint16 u16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}
quint32 u32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

// The bytes of the length field of a value type the walk knows: the long form for the types
// that take one, 0 for a type it does not know (the toolkit guesses the length form of those).
size_t lengthSizeOf(const uchar* vr) {
    static constexpr std::array<const char*, 13> kLong{"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                       "SV", "UC", "UN", "UR", "UT", "UV"};
    static constexpr std::array<const char*, 21> kShort{"AE", "AS", "AT", "CS", "DA", "DS", "DT",
                                                        "FD", "FL", "IS", "LO", "LT", "PN", "SH",
                                                        "SL", "SS", "ST", "TM", "UI", "UL", "US"};
    const auto is = [vr](const char* name) {
        return vr[0] == uchar(name[0]) && vr[1] == uchar(name[1]);
    };
    if (std::any_of(kLong.begin(), kLong.end(), is)) {
        return 4;
    }
    return std::any_of(kShort.begin(), kShort.end(), is) ? 2 : 0;
}

struct Element {
    quint32 tag = 0;
    quint32 length = 0;
    std::array<char, 2> vr{};  // as written; blank in implicit VR
    size_t value = 0;          // offset of the value
};

class HeaderWalk {
  public:
    explicit HeaderWalk(FileBytes& bytes) : bytes_(bytes) {}

    // The next element's tag and length at `offset`; false at the end of the file or on
    // anything the quick path does not read.
    bool element(size_t offset, bool explicitVr, Element& out, bool& atEnd) {
        if (!bytes_.has(offset, 4)) {
            atEnd = bytes_.endsAt(offset);
            return false;
        }
        atEnd = false;
        out.tag = tagOf(u16(bytes_.at(offset)), u16(bytes_.at(offset + 2)));
        if ((out.tag >> 16) == 0xFFFE) {
            return readLength(offset + 4, 4, out);  // items and delimiters have no VR
        }
        if (!explicitVr) {
            return readLength(offset + 4, 4, out);
        }
        if (!bytes_.has(offset + 4, 2)) {
            return false;
        }
        const uchar* vr = bytes_.at(offset + 4);
        const size_t lengthSize = lengthSizeOf(vr);
        if (lengthSize == 0) {
            return false;
        }
        out.vr = {char(vr[0]), char(vr[1])};
        return lengthSize == 4 ? readLength(offset + 8, 4, out) : readLength(offset + 6, 2, out);
    }

    // The offset after a sequence of undefined length whose items start at `offset`.
    bool skipSequence(size_t offset, bool explicitVr, int depth, size_t& after) {
        if (depth > kDeepestNesting) {
            return false;
        }
        for (;;) {
            Element item;
            bool atEnd = false;
            if (!element(offset, explicitVr, item, atEnd)) {
                return false;
            }
            if (item.tag == kSequenceEnd) {
                after = item.value;
                return true;
            }
            if (item.tag != kItem) {
                return false;
            }
            if (item.length != kUndefinedLength) {
                offset = item.value + item.length;
            } else if (!skipItem(item.value, explicitVr, depth, offset)) {
                return false;
            }
        }
    }

    // The offset after the value of `element`, whatever its length.
    bool skipValue(const Element& element, bool explicitVr, int depth, size_t& after) {
        if (element.length != kUndefinedLength) {
            after = element.value + element.length;
            return true;
        }
        // The toolkit reads an undefined length as a sequence only for a sequence's type (in
        // implicit VR, the type its dictionary gives the tag); one of unknown type is coded
        // differently inside, and any other it takes for a length, which the toolkit judges.
        const bool sequence =
            explicitVr
                ? element.vr[0] == 'S' && element.vr[1] == 'Q'
                : DcmTag(quint16(element.tag >> 16), quint16(element.tag & 0xFFFF)).getEVR() ==
                      EVR_SQ;
        return sequence && skipSequence(element.value, explicitVr, depth + 1, after);
    }

  private:
    bool readLength(size_t offset, size_t size, Element& out) {
        if (!bytes_.has(offset, size)) {
            return false;
        }
        out.length = size == 4 ? u32(bytes_.at(offset)) : u16(bytes_.at(offset));
        out.value = offset + size;
        return true;
    }

    bool skipItem(size_t offset, bool explicitVr, int depth, size_t& after) {
        for (;;) {
            Element inner;
            bool atEnd = false;
            if (!element(offset, explicitVr, inner, atEnd)) {
                return false;
            }
            if (inner.tag == kItemEnd) {
                after = inner.value;
                return true;
            }
            if (!skipValue(inner, explicitVr, depth, offset)) {
                return false;
            }
        }
    }

    FileBytes& bytes_;
};

// The first value of a text attribute, without its padding.
QByteArray firstValue(const uchar* bytes, quint32 length) {
    QByteArray value(reinterpret_cast<const char*>(bytes), qsizetype(length));
    const qsizetype separator = value.indexOf('\\');
    if (separator >= 0) {
        value.truncate(separator);
    }
    while (!value.isEmpty() && (value.back() == '\0' || value.back() == ' ')) {
        value.chop(1);
    }
    return value;
}

bool isAscii(const QByteArray& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
}

// Whether a text value holds only what the toolkit and the walk read alike: printable bytes
// (and those of 0x80 up, which the character set decides on), with a value's padding at its
// end only. Control characters, NUL inside a value and the like are the toolkit's.
bool isCleanText(const uchar* bytes, quint32 length, char padding) {
    quint32 end = length;
    if (end > 0 && bytes[end - 1] == uchar(padding)) {
        --end;
    }
    return std::all_of(bytes, bytes + end, [](uchar c) { return c >= 0x20 && c != 0x7F; });
}

// A transfer syntax UID exactly as the toolkit takes it: digits and dots, no padding but
// one NUL; the quick path reads only little endian data sets that are not deflated.
std::optional<bool> explicitVrOf(const uchar* bytes, quint32 length) {
    QByteArray uid(reinterpret_cast<const char*>(bytes), qsizetype(length));
    if (uid.endsWith('\0')) {
        uid.chop(1);
    }
    if (uid.isEmpty() || !std::all_of(uid.begin(), uid.end(),
                                      [](char c) { return c == '.' || (c >= '0' && c <= '9'); })) {
        return std::nullopt;
    }
    const DcmXfer syntax(uid.constData());
    if (syntax.getXfer() == EXS_Unknown || syntax.isBigEndian() ||
        syntax.getStreamCompression() != ESC_none) {
        return std::nullopt;
    }
    return syntax.isExplicitVR();
}

// The file meta information after the preamble: where the data set starts and whether it is
// in explicit VR; false when the file has none the quick path reads.
bool readMeta(FileBytes& bytes, HeaderWalk& walk, size_t& offset, bool& explicitVr) {
    if (!bytes.has(0, 132) || std::memcmp(bytes.at(128), "DICM", 4) != 0) {
        return false;
    }
    offset = 132;
    std::optional<size_t> end;  // from the group length
    std::optional<bool> syntax;
    quint32 previous = 0;
    while (bytes.has(offset, 2) && u16(bytes.at(offset)) == 0x0002) {
        Element element;
        bool atEnd = false;
        if (!walk.element(offset, true, element, atEnd) || element.length == kUndefinedLength ||
            element.tag < previous || (previous != 0 && element.tag == previous) ||
            !bytes.has(element.value, element.length)) {
            return false;
        }
        previous = element.tag;
        if (element.tag == tagOf(0x0002, 0x0000) && element.length == 4) {
            end = element.value + 4 + u32(bytes.at(element.value));
        } else if (element.tag == tagOf(0x0002, 0x0010)) {
            syntax = explicitVrOf(bytes.at(element.value), element.length);
            if (!syntax) {
                return false;
            }
        }
        offset = element.value + element.length;
    }
    // A group length that ends the header elsewhere makes the toolkit read it otherwise.
    if (!syntax || (end && *end != offset)) {
        return false;
    }
    explicitVr = *syntax;
    return true;
}

using WantedValues = std::array<QByteArray, kWanted.size()>;

// The summary from the raw values, in Unicode; nothing when their character set is not one
// the quick path converts.
std::optional<DicomHeaderSummary> summaryOf(const QString& path, const QByteArray& characterSet,
                                            const WantedValues& values) {
    const bool latin1 = characterSet == "ISO_IR 100";
    const bool utf8 = characterSet == "ISO_IR 192";
    const bool ascii = characterSet.isEmpty() || characterSet == "ISO_IR 6";
    if (!latin1 && !utf8 && !ascii) {
        return std::nullopt;
    }
    DicomHeaderSummary summary;
    summary.path = path;
    summary.readable = true;
    for (size_t i = 0; i < kWanted.size(); ++i) {
        if (ascii && !isAscii(values[i])) {
            return std::nullopt;  // bytes outside the declared set: the toolkit's call
        }
        summary.*kWanted[i].field =
            (latin1 ? QString::fromLatin1(values[i]) : QString::fromUtf8(values[i])).trimmed();
    }
    return summary;
}

// Keeps the value of `element` when it is one the summary needs; false when the walk cannot
// read it exactly as the toolkit would.
bool takeText(FileBytes& bytes, const Element& element, bool explicitVr, QByteArray& characterSet,
              WantedValues& values) {
    const auto wanted = std::find_if(kWanted.begin(), kWanted.end(),
                                     [&](const Wanted& w) { return w.tag == element.tag; });
    if (element.tag != kCharacterSet && wanted == kWanted.end()) {
        return true;
    }
    const char* vr = wanted == kWanted.end() ? "CS" : wanted->vr;
    if ((explicitVr && (element.vr[0] != vr[0] || element.vr[1] != vr[1])) ||
        element.length == kUndefinedLength || element.length % 2 != 0 ||
        !bytes.has(element.value, element.length)) {
        return false;
    }
    const uchar* raw = bytes.at(element.value);
    const bool uid = vr[0] == 'U' && vr[1] == 'I';
    // Only names and descriptions are in the file's character set; the toolkit leaves the bytes
    // of dates, codes, numbers and UIDs as they are, so those must be ASCII to read alike.
    const bool inCharacterSet = (vr[0] == 'P' && vr[1] == 'N') || (vr[0] == 'L' && vr[1] == 'O');
    if (!isCleanText(raw, element.length, uid ? '\0' : ' ') ||
        (!inCharacterSet &&
         !std::all_of(raw, raw + element.length, [](uchar c) { return c < 0x80; }))) {
        return false;
    }
    if (wanted == kWanted.end()) {
        // All of it: a second value brings code extensions the quick path leaves alone.
        characterSet =
            QByteArray(reinterpret_cast<const char*>(raw), qsizetype(element.length)).trimmed();
        return true;
    }
    values[size_t(wanted - kWanted.begin())] = firstValue(raw, element.length);
    return true;
}

}  // namespace

std::optional<DicomHeaderSummary> readDicomHeaderQuickly(const QString& path) {
    FileBytes bytes(path);
    if (!bytes.open()) {
        return std::nullopt;
    }
    HeaderWalk walk(bytes);
    size_t offset = 0;
    bool explicitVr = true;
    if (!readMeta(bytes, walk, offset, explicitVr)) {
        return std::nullopt;
    }
    QByteArray characterSet;
    WantedValues values;
    quint32 previous = 0;
    // Up to the pixel data, where the toolkit's reading for a summary stops too: a wanted
    // attribute stored late would still be found by the toolkit, which sorts what it reads.
    for (;;) {
        Element element;
        bool atEnd = false;
        if (!walk.element(offset, explicitVr, element, atEnd)) {
            if (atEnd) {
                break;  // a header without pixel data
            }
            return std::nullopt;
        }
        if (element.tag == kPixelData) {
            break;
        }
        if (element.tag <= previous || (element.tag >> 16) == 0xFFFE) {
            return std::nullopt;  // out of order or misplaced
        }
        previous = element.tag;
        if (!takeText(bytes, element, explicitVr, characterSet, values) ||
            !walk.skipValue(element, explicitVr, 0, offset)) {
            return std::nullopt;
        }
    }
    return summaryOf(path, characterSet, values);
}

}  // namespace quillbox
