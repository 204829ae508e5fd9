#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "upload/DicomHeaders.h"

// A header summary only needs a handful of text attributes from groups 0008 to 0020, all of
// them before the first attribute the free file tree does not show. Walking the bytes up to
// there costs a fraction of building the toolkit's data set, which matters when a disc or an
// archive export brings thousands of files. Anything out of the ordinary (no preamble, big
// endian, deflate, character sets other than ASCII, Latin-1 and UTF-8, damage) is left to the
// toolkit, so the quick path never gives a different answer, only a faster one.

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
// A header larger than this is not what the quick path is for.
constexpr size_t kLongestHeader = size_t(4) << 20;

struct Wanted {
    quint32 tag;
    QString DicomHeaderSummary::*field;
};

const std::array<Wanted, 9> kWanted{{
    {tagOf(0x0008, 0x0020), &DicomHeaderSummary::studyDate},
    {tagOf(0x0008, 0x0060), &DicomHeaderSummary::modality},
    {tagOf(0x0008, 0x1030), &DicomHeaderSummary::studyDescription},
    {tagOf(0x0008, 0x103E), &DicomHeaderSummary::seriesDescription},
    {tagOf(0x0010, 0x0010), &DicomHeaderSummary::patientName},
    {tagOf(0x0010, 0x0020), &DicomHeaderSummary::patientId},
    {tagOf(0x0020, 0x000D), &DicomHeaderSummary::studyUid},
    {tagOf(0x0020, 0x000E), &DicomHeaderSummary::seriesUid},
    {kLastWanted, &DicomHeaderSummary::seriesNumber},
}};

// The bytes of a file, read on demand in growing pieces; most headers fit the first one.
class FileBytes {
  public:
    explicit FileBytes(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC)) {}
    ~FileBytes() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    bool open() const { return fd_ >= 0; }

    // Whether `count` bytes from `offset` are there (reading more of the file if needed).
    bool has(size_t offset, size_t count) {
        while (offset + count > bytes_.size() && !ended_) {
            more();
        }
        return offset + count <= bytes_.size();
    }
    const uchar* at(size_t offset) const { return bytes_.data() + offset; }

    // Whether `offset` is exactly the end of the whole file: nothing more to read and nothing
    // missing. A value that runs past the end, or a header longer than the quick path reads,
    // is not.
    bool endsAt(size_t offset) {
        has(offset, 1);
        return ended_ && !capped_ && offset == bytes_.size();
    }

  private:
    void more() {
        const size_t old = bytes_.size();
        const size_t piece = std::max<size_t>(16 * 1024, old);
        if (old + piece > kLongestHeader) {
            ended_ = true;
            capped_ = true;
            return;
        }
        bytes_.resize(old + piece);
        size_t filled = old;
        while (filled < bytes_.size()) {
            const ssize_t count = ::read(fd_, bytes_.data() + filled, bytes_.size() - filled);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                ended_ = true;
                break;
            }
            filled += size_t(count);
        }
        bytes_.resize(filled);
    }

    int fd_;
    std::vector<uchar> bytes_;
    bool ended_ = false;
    bool capped_ = false;
};

quint16 u16(const uchar* p) {
    return quint16(p[0] | p[1] << 8);
}
quint32 u32(const uchar* p) {
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

bool hasLongLength(const uchar* vr) {
    static constexpr std::array<const char*, 13> kLong{"OB", "OD", "OF", "OL", "OV", "OW", "SQ",
                                                       "SV", "UC", "UN", "UR", "UT", "UV"};
    for (const char* candidate : kLong) {
        if (vr[0] == uchar(candidate[0]) && vr[1] == uchar(candidate[1])) {
            return true;
        }
    }
    return false;
}

struct Element {
    quint32 tag = 0;
    quint32 length = 0;
    bool unknownVr = false;
    size_t value = 0;  // offset of the value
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
        if (vr[0] < 'A' || vr[0] > 'Z' || vr[1] < 'A' || vr[1] > 'Z') {
            return false;
        }
        out.unknownVr = vr[0] == 'U' && vr[1] == 'N';
        return hasLongLength(vr) ? readLength(offset + 8, 4, out) : readLength(offset + 6, 2, out);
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
        // An undefined length outside the pixel data is a sequence; one of unknown VR is
        // coded differently inside, which the toolkit knows better.
        return !element.unknownVr && skipSequence(element.value, explicitVr, depth + 1, after);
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

// The transfer syntax from the file meta information after the preamble; empty when the
// file has none the quick path reads.
bool readMeta(FileBytes& bytes, HeaderWalk& walk, size_t& offset, bool& explicitVr) {
    if (!bytes.has(0, 132) || std::memcmp(bytes.at(128), "DICM", 4) != 0) {
        return false;
    }
    offset = 132;
    QByteArray syntax;
    for (;;) {
        Element element;
        bool atEnd = false;
        if (!bytes.has(offset, 2) || u16(bytes.at(offset)) != 0x0002) {
            break;
        }
        if (!walk.element(offset, true, element, atEnd) || element.length == kUndefinedLength ||
            !bytes.has(element.value, element.length)) {
            return false;
        }
        if (element.tag == tagOf(0x0002, 0x0010)) {
            syntax = firstValue(bytes.at(element.value), element.length);
        }
        offset = element.value + element.length;
    }
    if (syntax == "1.2.840.10008.1.2") {
        explicitVr = false;
        return true;
    }
    // Big endian and deflated data sets are the toolkit's; every other syntax keeps the data
    // set in explicit little endian.
    explicitVr = true;
    return syntax.startsWith("1.2.840.10008.1.2.") && syntax != "1.2.840.10008.1.2.2" &&
           syntax != "1.2.840.10008.1.2.1.99";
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
    for (;;) {
        Element element;
        bool atEnd = false;
        if (!walk.element(offset, explicitVr, element, atEnd)) {
            if (atEnd) {
                break;  // a header without pixel data
            }
            return std::nullopt;
        }
        if (element.tag > kLastWanted) {
            break;
        }
        if (element.tag <= previous || (element.tag >> 16) == 0xFFFE) {
            return std::nullopt;  // out of order or misplaced: damage the toolkit judges
        }
        previous = element.tag;
        const bool text = element.tag == kCharacterSet ||
                          std::any_of(kWanted.begin(), kWanted.end(),
                                      [&](const Wanted& w) { return w.tag == element.tag; });
        if (text) {
            // Whether a text of unknown type is read as text depends on the toolkit's settings.
            if (element.unknownVr || element.length == kUndefinedLength ||
                !bytes.has(element.value, element.length)) {
                return std::nullopt;
            }
            const QByteArray value = firstValue(bytes.at(element.value), element.length);
            if (element.tag == kCharacterSet) {
                // All of it: a second value brings code extensions the quick path leaves alone.
                characterSet = QByteArray(reinterpret_cast<const char*>(bytes.at(element.value)),
                                          qsizetype(element.length))
                                   .replace('\0', ' ')
                                   .trimmed();
            }
            for (size_t i = 0; i < kWanted.size(); ++i) {
                if (kWanted[i].tag == element.tag) {
                    values[i] = value;
                }
            }
        }
        if (!walk.skipValue(element, explicitVr, 0, offset)) {
            return std::nullopt;
        }
    }
    return summaryOf(path, characterSet, values);
}

}  // namespace quillbox
