#include "platform/DicomFileCheck.h"

#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcistrmf.h>
#include <dcmtk/dcmdata/dctag.h>
#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <QFile>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace quillbox {
namespace {

constexpr quint32 kUndefinedLength = 0xFFFFFFFF;
constexpr quint16 kItemGroup = 0xFFFE;
constexpr quint16 kItem = 0xE000;
constexpr quint16 kItemEnd = 0xE00D;
constexpr quint16 kSequenceEnd = 0xE0DD;

struct Encoding {
    bool explicitVr = true;
    bool bigEndian = false;
};
constexpr Encoding kExplicitLittle{true, false};
constexpr Encoding kImplicitLittle{false, false};

// Ends the walk with a verdict; caught by checkDicomFile (or by a speculative read).
struct Stop {
    DicomFileVerdict verdict;
    QString reason;
};

[[noreturn]] void stop(DicomFileVerdict verdict, QString reason) {
    throw Stop{verdict, std::move(reason)};
}

QString tagText(quint16 group, quint16 element) {
    return QStringLiteral("(%1,%2)")
        .arg(group, 4, 16, QLatin1Char('0'))
        .arg(element, 4, 16, QLatin1Char('0'))
        .toUpper();
}

quint16 number16(const uchar* bytes, bool bigEndian) {
    return bigEndian ? quint16(bytes[0] << 8 | bytes[1]) : quint16(bytes[1] << 8 | bytes[0]);
}

quint32 number32(const uchar* bytes, bool bigEndian) {
    const quint32 high = number16(bytes + (bigEndian ? 0 : 2), bigEndian);
    const quint32 low = number16(bytes + (bigEndian ? 2 : 0), bigEndian);
    return high << 16 | low;
}

// The toolkit's reading of a value type's two letters. Its own lookup compares the name with
// every type it knows, once per element; a folder of small images spent most of its walk there.
DcmVR vrNamed(char first, char second) {
    const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
    if (!letter(first) || !letter(second)) {
        const char name[3] = {first, second, '\0'};
        return DcmVR(name);
    }
    static const std::vector<DcmVR> kByLetters = [] {
        std::vector<DcmVR> table;
        table.reserve(26 * 26);
        for (char a = 'A'; a <= 'Z'; ++a) {
            for (char b = 'A'; b <= 'Z'; ++b) {
                const char name[3] = {a, b, '\0'};
                table.emplace_back(name);
            }
        }
        return table;
    }();
    return kByLetters[size_t(first - 'A') * 26 + size_t(second - 'A')];
}

// The toolkit's input stream (which also inflates a deflated data set), read exactly.
class Reader {
  public:
    explicit Reader(DcmInputStream& in) : in_(in) {}

    bool read(void* buffer, qint64 count) {
        auto* out = static_cast<char*>(buffer);
        qint64 done = 0;
        while (done < count) {
            const offile_off_t got = in_.read(out + done, count - done);
            if (got <= 0) {
                return false;
            }
            done += got;
        }
        return true;
    }

    // The next bytes, left in the stream.
    bool peek(void* buffer, qint64 count) {
        in_.mark();
        const bool complete = read(buffer, count);
        in_.putback();
        return complete;
    }

    bool skip(qint64 count) {
        qint64 done = 0;
        while (done < count) {
            const offile_off_t skipped = in_.skip(count - done);
            if (skipped <= 0) {
                return false;
            }
            done += skipped;
        }
        return true;
    }

    qint64 position() const { return in_.tell(); }
    bool atEnd() { return in_.eos(); }

  private:
    DcmInputStream& in_;
};

// What the meta header says about the data set behind it.
struct MetaHeader {
    std::optional<qint64> end;  // from the group length, when there is one
    QByteArray transferSyntax;
};

// Walks elements with an explicit stack of the open sequences and items: the structure the
// toolkit's recursive reader would build, without building it.
class StructureWalk {
  public:
    StructureWalk(Reader& reader, int maxDepth) : reader_(reader), maxDepth_(maxDepth) {}

    // The meta header is explicit little endian; some writers got that wrong, and the toolkit
    // reads theirs too, so the caller passes the encoding its first element shows.
    MetaHeader walkMetaHeader(Encoding encoding) {
        meta_ = MetaHeader{};
        inMeta_ = true;
        walk(encoding);
        inMeta_ = false;
        return meta_;
    }

    void walkDataSet(Encoding encoding) { walk(encoding); }

    // From here on the stream is inflated: it may not pass `limit` bytes.
    void limitInflatedSize(qint64 limit) { inflatedLimit_ = limit; }

  private:
    struct Container {
        enum Kind { Sequence, Fragments, Item } kind;
        Encoding content;  // how the elements inside are encoded
        qint64 end;        // first byte after it; -1 for undefined length
        bool speculative;  // read as a sequence only because its value looks like one
    };

    void walk(Encoding top) {
        for (;;) {
            while (!open_.empty() && open_.back().end >= 0 &&
                   reader_.position() >= open_.back().end) {
                open_.pop_back();
            }
            if (inMeta_ && open_.empty() && metaHeaderEnds()) {
                return;
            }
            mustStayInflatable(reader_.position(), 0, 0);
            if (reader_.atEnd()) {
                if (!open_.empty()) {
                    stop(DicomFileVerdict::CutShort,
                         QStringLiteral("the file ends inside a sequence that is never closed"));
                }
                return;
            }
            try {
                step(open_.empty() ? top : open_.back().content);
            } catch (const Stop& failure) {
                if (failure.verdict == DicomFileVerdict::TooDeep ||
                    failure.verdict == DicomFileVerdict::TooLarge || !abandonGuess()) {
                    throw;
                }
            }
        }
    }

    // A value taken for a sequence on its looks turned out not to be one: the toolkit keeps
    // it as plain bytes, and so do we.
    bool abandonGuess() {
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].speculative) {
                const qint64 end = open_[i].end;
                open_.resize(i);
                if (!reader_.skip(end - reader_.position())) {
                    stop(DicomFileVerdict::CutShort,
                         QStringLiteral("the file ends inside a value"));
                }
                return true;
            }
        }
        return false;
    }

    bool metaHeaderEnds() {
        if (meta_.end && reader_.position() < *meta_.end) {
            return false;
        }
        // Past the group length the toolkit still reads group 0002 as meta header.
        std::array<uchar, 2> group{};
        return !reader_.peek(group.data(), 2) || number16(group.data(), false) != 0x0002;
    }

    void step(Encoding encoding) {
        std::array<uchar, 4> head{};
        if (!reader_.read(head.data(), 4)) {
            stop(DicomFileVerdict::CutShort,
                 QStringLiteral("the file ends inside the header of an element"));
        }
        const quint16 group = number16(head.data(), encoding.bigEndian);
        const quint16 element = number16(head.data() + 2, encoding.bigEndian);
        if (group == kItemGroup) {
            itemOrDelimiter(element, encoding);
            return;
        }
        if (!open_.empty() && open_.back().kind != Container::Item) {
            stop(DicomFileVerdict::Damaged,
                 QStringLiteral("element %1 stands in a sequence outside any item")
                     .arg(tagText(group, element)));
        }
        const auto [vr, length] = readVrAndLength(group, element, encoding);
        if (length == kUndefinedLength) {
            const bool pixelFragments = group == 0x7FE0 && element == 0x0010;
            // An undefined-length UN holds a sequence in implicit little endian.
            const Encoding inside =
                encoding.explicitVr && vr == EVR_UN ? kImplicitLittle : encoding;
            open(Container{pixelFragments ? Container::Fragments : Container::Sequence, inside, -1,
                           false},
                 group, element);
            return;
        }
        const qint64 end = reader_.position() + qint64(length);
        mustFitInParent(end, group, element);
        mustStayInflatable(end, group, element);
        if (vr == EVR_SQ) {
            open(Container{Container::Sequence, encoding, end, false}, group, element);
            return;
        }
        // The toolkit may read a value of an unknown type as a sequence: a UN whose tag its
        // dictionary knows as SQ, or a private sequence in implicit VR. Walk such a value as
        // a sequence when it starts like one, and fall back to plain bytes if it is none.
        const bool unknownType = vr == EVR_UN || vr == EVR_UNKNOWN || vr == EVR_UNKNOWN2B;
        if (unknownType && length >= 8 && startsWithItem()) {
            open(Container{Container::Sequence, encoding.explicitVr ? kImplicitLittle : encoding,
                           end, true},
                 group, element);
            return;
        }
        if (inMeta_ && open_.empty() && keepMetaValue(group, element, length)) {
            return;
        }
        if (!reader_.skip(qint64(length))) {
            stop(DicomFileVerdict::CutShort,
                 QStringLiteral("the file ends inside element %1").arg(tagText(group, element)));
        }
    }

    std::pair<DcmEVR, quint32> readVrAndLength(quint16 group, quint16 element, Encoding encoding) {
        const auto cutShort = [&] {
            stop(DicomFileVerdict::CutShort,
                 QStringLiteral("the file ends inside the header of element %1")
                     .arg(tagText(group, element)));
        };
        std::array<uchar, 6> bytes{};
        if (!encoding.explicitVr) {
            if (!reader_.read(bytes.data(), 4)) {
                cutShort();
            }
            return {DcmTag(group, element).getEVR(), number32(bytes.data(), encoding.bigEndian)};
        }
        if (!reader_.read(bytes.data(), 2)) {
            cutShort();
        }
        const DcmVR vr = vrNamed(char(bytes[0]), char(bytes[1]));
        if (vr.usesExtendedLengthEncoding()) {
            if (!reader_.read(bytes.data(), 6)) {
                cutShort();
            }
            return {vr.getEVR(), number32(bytes.data() + 2, encoding.bigEndian)};
        }
        if (!reader_.read(bytes.data(), 2)) {
            cutShort();
        }
        return {vr.getEVR(), number16(bytes.data(), encoding.bigEndian)};
    }

    void itemOrDelimiter(quint16 element, Encoding encoding) {
        std::array<uchar, 4> bytes{};
        if (!reader_.read(bytes.data(), 4)) {
            stop(DicomFileVerdict::CutShort,
                 QStringLiteral("the file ends inside the header of an item"));
        }
        const quint32 length = number32(bytes.data(), encoding.bigEndian);
        if (element == kItem) {
            if (open_.empty() || open_.back().kind == Container::Item) {
                stop(DicomFileVerdict::Damaged,
                     QStringLiteral("an item stands outside a sequence"));
            }
            if (open_.back().kind == Container::Fragments) {
                // Compressed pixel data: opaque bytes in items of known length.
                if (length == kUndefinedLength || !reader_.skip(qint64(length))) {
                    stop(DicomFileVerdict::CutShort,
                         QStringLiteral("the file ends inside the compressed pixel data"));
                }
                return;
            }
            const qint64 end =
                length == kUndefinedLength ? -1 : reader_.position() + qint64(length);
            if (end >= 0) {
                mustFitInParent(end, kItemGroup, kItem);
            }
            open_.push_back(Container{Container::Item, open_.back().content, end, false});
            return;
        }
        // Delimiters close what they name; a misplaced one closes the undefined-length item
        // it ends as well, as lenient readers do.
        if (element == kItemEnd && !open_.empty() && open_.back().kind == Container::Item) {
            open_.pop_back();
        } else if (element == kSequenceEnd) {
            if (!open_.empty() && open_.back().kind == Container::Item && open_.back().end < 0) {
                open_.pop_back();
            }
            if (!open_.empty() && open_.back().kind != Container::Item) {
                open_.pop_back();
            }
        } else if (element != kItemEnd && element != kSequenceEnd && length != kUndefinedLength &&
                   !reader_.skip(qint64(length))) {
            stop(DicomFileVerdict::CutShort, QStringLiteral("the file ends inside an item"));
        }
    }

    void open(const Container& container, quint16 group, quint16 element) {
        open_.push_back(container);
        if (container.kind != Container::Sequence) {
            return;
        }
        int depth = 0;
        for (const Container& c : open_) {
            depth += c.kind == Container::Sequence ? 1 : 0;
        }
        if (depth > maxDepth_) {
            stop(DicomFileVerdict::TooDeep,
                 QStringLiteral("sequences nested deeper than %1 levels (at element %2)")
                     .arg(maxDepth_)
                     .arg(tagText(group, element)));
        }
    }

    void mustFitInParent(qint64 end, quint16 group, quint16 element) {
        for (size_t i = open_.size(); i-- > 0;) {
            if (open_[i].end >= 0) {
                if (end > open_[i].end) {
                    stop(DicomFileVerdict::Damaged,
                         QStringLiteral("element %1 runs past the end of its sequence or item")
                             .arg(tagText(group, element)));
                }
                return;
            }
        }
    }

    // Checked before a value is skipped, so that a bomb is refused without being inflated.
    void mustStayInflatable(qint64 end, quint16 group, quint16 element) const {
        if (inflatedLimit_ <= 0 || end <= inflatedLimit_) {
            return;
        }
        const QString where = group == 0
                                  ? QString()
                                  : QStringLiteral(" (at element %1)").arg(tagText(group, element));
        stop(DicomFileVerdict::TooLarge,
             QStringLiteral("its deflated data set inflates to more than %1 MB%2")
                 .arg(inflatedLimit_ / (1024 * 1024))
                 .arg(where));
    }

    bool startsWithItem() {
        std::array<uchar, 4> head{};
        return reader_.peek(head.data(), 4) && number16(head.data(), false) == kItemGroup &&
               number16(head.data() + 2, false) == kItem;
    }

    // The two meta header values the walk needs: where the header ends and how the data set
    // is encoded.
    bool keepMetaValue(quint16 group, quint16 element, quint32 length) {
        if (group != 0x0002 || (element != 0x0000 && element != 0x0010) || length > 64) {
            return false;
        }
        QByteArray value(qsizetype(length), '\0');
        if (!reader_.read(value.data(), length)) {
            stop(DicomFileVerdict::CutShort,
                 QStringLiteral("the file ends inside the meta header"));
        }
        if (element == 0x0000 && length == 4) {
            meta_.end = reader_.position() +
                        qint64(number32(reinterpret_cast<const uchar*>(value.constData()), false));
        } else if (element == 0x0010) {
            while (value.endsWith('\0') || value.endsWith(' ')) {
                value.chop(1);
            }
            meta_.transferSyntax = value;
        }
        return true;
    }

    Reader& reader_;
    int maxDepth_;
    qint64 inflatedLimit_ = 0;  // 0: not deflated, no limit
    std::vector<Container> open_;
    bool inMeta_ = false;
    MetaHeader meta_;
};

// A file without meta header: its encoding guessed from the first element, as the toolkit
// guesses it.
Encoding guessEncoding(Reader& reader) {
    std::array<uchar, 6> head{};
    if (!reader.peek(head.data(), 6)) {
        return kImplicitLittle;
    }
    const char name[3] = {char(head[4]), char(head[5]), '\0'};
    const bool explicitVr =
        std::isalpha(head[4]) && std::isalpha(head[5]) && DcmVR(name).isStandard();
    const bool bigEndian =
        number16(head.data(), false) > 0xFF && number16(head.data(), true) <= 0xFF;
    return Encoding{explicitVr, bigEndian};
}

DicomFileCheck walkStream(DcmInputStream& stream, int maxDepth, qint64 maxInflated) {
    Reader reader(stream);
    StructureWalk walk(reader, maxDepth);

    std::array<char, 132> preamble{};
    const bool hasMetaHeader = reader.peek(preamble.data(), 132) && preamble[128] == 'D' &&
                               preamble[129] == 'I' && preamble[130] == 'C' && preamble[131] == 'M';
    if (!hasMetaHeader) {
        if (reader.atEnd()) {
            return {DicomFileVerdict::NotDicom, QStringLiteral("not a DICOM file (it is empty)")};
        }
        try {
            walk.walkDataSet(guessEncoding(reader));
        } catch (const Stop& failure) {
            if (failure.verdict == DicomFileVerdict::TooDeep) {
                throw;
            }
            // Without a meta header, a structure that does not hold is no DICOM at all.
            return {DicomFileVerdict::NotDicom, QStringLiteral("not a DICOM file")};
        }
        return {};
    }

    reader.skip(132);
    const MetaHeader meta = walk.walkMetaHeader(guessEncoding(reader));
    Encoding encoding = kExplicitLittle;
    if (!meta.transferSyntax.isEmpty()) {
        const DcmXfer syntax(meta.transferSyntax.constData());
        if (syntax.getXfer() == EXS_Unknown) {
            encoding = guessEncoding(reader);
        } else {
            encoding = Encoding{syntax.isExplicitVR(), syntax.isBigEndian()};
            const E_StreamCompression compression = syntax.getStreamCompression();
            if (compression != ESC_none) {
                if (stream.installCompressionFilter(compression).bad()) {
                    return {DicomFileVerdict::Unreadable,
                            QStringLiteral("its deflated data set cannot be inflated")};
                }
                walk.limitInflatedSize(maxInflated);
            }
        }
    }
    walk.walkDataSet(encoding);
    return {};
}

// Files up to this size are walked in memory: the walk seeks at every value it skips, and for
// a typical image one read costs less than the system calls of all those seeks.
constexpr qint64 kReadWhole = qint64(1) << 20;

DicomFileCheck walkFile(QFile& file, int maxDepth, qint64 maxInflated) {
    // Read with a cap: a device or a pipe tells no size and may never end.
    const QByteArray bytes = file.size() <= kReadWhole ? file.read(kReadWhole + 1) : QByteArray();
    if (!bytes.isEmpty() && bytes.size() <= kReadWhole) {
        DcmInputBufferStream stream;
        stream.setBuffer(bytes.constData(), offile_off_t(bytes.size()));
        stream.setEos();
        return walkStream(stream, maxDepth, maxInflated);
    }
    file.close();
    DcmInputFileStream stream(OFFilename(QFile::encodeName(file.fileName()).constData()));
    if (stream.status().bad()) {
        return {DicomFileVerdict::Unreadable, QString::fromLocal8Bit(stream.status().text())};
    }
    return walkStream(stream, maxDepth, maxInflated);
}

}  // namespace

DicomFileCheck checkDicomFile(const QString& path, int maxDepth, qint64 maxInflated) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {DicomFileVerdict::Unreadable, file.errorString()};
    }
    try {
        return walkFile(file, maxDepth, maxInflated);
    } catch (const Stop& failure) {
        return {failure.verdict, failure.reason};
    }
}

}  // namespace quillbox
