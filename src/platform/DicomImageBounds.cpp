#include "platform/DicomImageBounds.h"

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>

#include <limits>

namespace quillbox {
namespace {

QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / (1024.0 * 1024.0), 'f', bytes < 1024 * 1024 ? 2 : 0);
}

QString syntaxName(E_TransferSyntax syntax) {
    return QString::fromLatin1(DcmXfer(syntax).getXferName());
}

// A codec that decodes into a buffer of its own making could hand back fewer or more bytes
// than the header promises; what follows would then read past the end or send a wrong image.
QString decodedSizeMismatch(DcmDataset& data, qint64 expected) {
    DcmElement* element = nullptr;
    if (data.findAndGetElement(DCM_PixelData, element).bad() || element == nullptr) {
        return {};
    }
    const qint64 even = expected + (expected % 2);
    const qint64 actual = qint64(element->getLength());
    if (actual == even) {
        return {};
    }
    if (auto* pixels = dynamic_cast<DcmPixelData*>(element)) {
        pixels->removeAllButOriginalRepresentations();
    }
    return QStringLiteral("the decoded image has %1 bytes where its header gives %2")
        .arg(actual)
        .arg(even);
}

}  // namespace

std::optional<qint64> decodedPixelBytes(DcmItem& data, QString& why) {
    Uint16 rows = 0;
    Uint16 columns = 0;
    Uint16 samples = 0;
    Uint16 allocated = 0;
    if (data.findAndGetUint16(DCM_Rows, rows).bad() ||
        data.findAndGetUint16(DCM_Columns, columns).bad() ||
        data.findAndGetUint16(DCM_SamplesPerPixel, samples).bad() ||
        data.findAndGetUint16(DCM_BitsAllocated, allocated).bad() || rows == 0 || columns == 0 ||
        samples == 0 || allocated == 0) {
        why = QStringLiteral(
            "incomplete pixel description (Rows, Columns, Samples per Pixel or Bits Allocated "
            "missing or 0)");
        return std::nullopt;
    }
    Sint32 frames = 1;
    if (data.findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1) {
        frames = 1;
    }
    // Codecs give every sample whole bytes; only bit-packed 1-bit images stay packed.
    const unsigned bitsPerSample = allocated == 1 ? 1u : (allocated + 7u) / 8u * 8u;
    // Up to 65535^3 samples in 2^31 frames: past any bound long before it would overflow.
    const double approximate = double(rows) * columns * samples * double(frames) * bitsPerSample;
    if (approximate > 1e18) {
        return std::numeric_limits<qint64>::max();
    }
    const quint64 bits = quint64(rows) * columns * samples * quint64(frames) * bitsPerSample;
    return qint64((bits + 7) / 8);
}

QString changePixelEncoding(DcmDataset& data, E_TransferSyntax target,
                            const DcmRepresentationParameter* parameter, qint64 maxBytes) {
    const E_TransferSyntax own = data.getCurrentXfer();
    if (own == target) {
        return {};
    }
    // Only a codec allocates from the header; changing the byte order or the VR encoding of
    // uncompressed pixel data keeps the values the file holds, however many they are.
    const bool decoding = DcmXfer(own).isEncapsulated();
    const bool coded = decoding || DcmXfer(target).isEncapsulated();
    const bool hasPixels = data.tagExists(DCM_PixelData);
    std::optional<qint64> bytes;
    if (hasPixels && coded) {
        QString why;
        bytes = decodedPixelBytes(data, why);
        if (!bytes) {
            return why;
        }
        if (*bytes > maxBytes) {
            return QStringLiteral(
                       "the image would take %1 MB decoded, more than the %2 MB an "
                       "image may take")
                .arg(megabytes(*bytes), megabytes(maxBytes));
        }
        if (!DcmCodecList::canChangeCoding(own, target)) {
            return decoding
                       ? QStringLiteral("this program cannot decode %1").arg(syntaxName(own))
                       : QStringLiteral("this program cannot encode %1").arg(syntaxName(target));
        }
    }
    const OFCondition status = data.chooseRepresentation(target, parameter);
    if (status.bad()) {
        return QStringLiteral("the codec refused it: ") + QString::fromLocal8Bit(status.text());
    }
    if (bytes && decoding && !DcmXfer(target).isEncapsulated()) {
        return decodedSizeMismatch(data, *bytes);
    }
    return {};
}

}  // namespace quillbox
