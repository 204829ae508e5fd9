/*
 * Blacks out rectangles in the pixel data of a loaded DICOM data set, in place. blackOutBoxes
 * finds the pixel element and decodes compressed data to explicit little endian. It then reads the
 * geometry and the value each sample shows as black, fills every box in every frame and encodes
 * again in a lossless source syntax, or leaves the pixels uncompressed after a lossy one. Each
 * case it cannot handle throws SessionFailure through cannotClean. registerPixelCodecs registers
 * the toolkit's JPEG, JPEG-LS and RLE codecs once for the process.
 */
#include "upload/PixelCleaner.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/dcmjpls/djencode.h>

#include <algorithm>
#include <mutex>

#include "core/SessionError.h"

namespace quillbox {
namespace {

// Each refusal carries the same error code and differs only in its reason text.
[[noreturn]] void cannotClean(const QString& why) {
    throw SessionFailure(
        makeError(errors::kInvalidProcedureCall, QStringLiteral("cannot black out: ") + why));
}

}  // namespace

// Registered once for the process and left to the toolkit's own clean-up at exit.
void registerPixelCodecs() {
    static std::once_flag once;
    // call_once makes the registration happen once even when several threads clean images at the
    // same time.
    std::call_once(once, [] {
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
        DJEncoderRegistration::registerCodecs();
        DJLSEncoderRegistration::registerCodecs(0, 0, 0, 0, OFFalse);
        DcmRLEEncoderRegistration::registerCodecs();
    });
}

namespace {

QString text(DcmDataset& data, const DcmTagKey& tag) {
    OFString value;
    // An absent tag leaves the value empty, which gives "". Trimming removes the padding DICOM
    // puts on text values.
    data.findAndGetOFString(tag, value);
    return QString::fromLatin1(value.c_str()).trimmed();
}

struct Geometry {
    long rows = 0;
    long columns = 0;
    long frames = 1;
    int samples = 1;
    bool planar = false;          // colour planes one after the other rather than interleaved
    int bytes = 1;                // per sample: 1 or 2
    std::vector<Uint16> darkest;  // per sample
};

// The value a display shows as black, for each sample of the colour model.
std::vector<Uint16> darkestOf(const QString& photometric, int samples, Uint16 stored,
                              bool signedValues) {
    // The clamp keeps the shifts below within range: a Bits Stored of 0 counts as 1, and a value
    // above 16 counts as 16.
    const Uint16 bits = std::clamp<Uint16>(stored, 1, 16);
    if (photometric == QLatin1String("MONOCHROME2") && samples == 1) {
        // The smallest value; signed: the most negative one, sign-extended in its 16 bits.
        return {signedValues ? Uint16(0xFFFFu << (bits - 1)) : Uint16(0)};
    }
    if (photometric == QLatin1String("MONOCHROME1") && samples == 1) {
        // Black is the largest value here. Example: 12 bits stored gives 4095 unsigned and 2047
        // signed.
        const Uint16 largest = Uint16((1u << (signedValues ? bits - 1 : bits)) - 1u);
        return {largest};
    }
    if (photometric == QLatin1String("RGB") && samples == 3) {
        return {0, 0, 0};
    }
    if (photometric == QLatin1String("YBR_FULL") && samples == 3 && bits == 8) {
        // In full-range YCbCr, black is luma 0 with both chroma samples at their midpoint of 128,
        // which is why only 8 bits are accepted.
        return {0, 128, 128};
    }
    // Any other model, or a sample count that does not match its model, is refused rather than
    // filled with a guessed black.
    cannotClean(QStringLiteral("pixels of the colour model %1 with %2 sample(s)")
                    .arg(photometric.isEmpty() ? QStringLiteral("(none)") : photometric)
                    .arg(samples));
}

Geometry geometryOf(DcmDataset& data) {
    Uint16 rows = 0, columns = 0, samples = 0, allocated = 0, stored = 0, representation = 0;
    Uint16 planar = 0;
    if (data.findAndGetUint16(DCM_Rows, rows).bad() ||
        data.findAndGetUint16(DCM_Columns, columns).bad() ||
        data.findAndGetUint16(DCM_SamplesPerPixel, samples).bad() ||
        data.findAndGetUint16(DCM_BitsAllocated, allocated).bad() ||
        data.findAndGetUint16(DCM_BitsStored, stored).bad()) {
        // Any one of the five values missing stops the cleaning, since the buffer cannot be walked
        // without them.
        cannotClean(QStringLiteral("the image lacks its rows, columns or bits"));
    }
    // When these are missing they stay 0, which means unsigned values and interleaved samples.
    data.findAndGetUint16(DCM_PixelRepresentation, representation);
    data.findAndGetUint16(DCM_PlanarConfiguration, planar);
    if (allocated != 8 && allocated != 16) {
        cannotClean(QStringLiteral("%1 bits per sample").arg(allocated));
    }
    Geometry geometry;
    geometry.rows = rows;
    geometry.columns = columns;
    geometry.samples = samples;
    // Planar Configuration only matters with more than one sample, so a stray value on a grey
    // image is ignored.
    geometry.planar = samples > 1 && planar == 1;
    geometry.bytes = allocated / 8;
    Sint32 frames = 1;
    // An absent or unreadable count, or one of 1 or less, leaves a single frame.
    if (data.findAndGetSint32(DCM_NumberOfFrames, frames).good() && frames > 1) {
        geometry.frames = frames;
    }
    geometry.darkest =
        darkestOf(text(data, DCM_PhotometricInterpretation), samples, stored, representation == 1);
    return geometry;
}

// Decodes compressed pixel data into the one representation the data set keeps, so that no
// stale compressed copy of the uncleaned pixels can be written afterwards.
void decode(DcmDataset& data, DcmPixelData& pixels, const DcmXfer& source) {
    if (!source.isEncapsulated()) {
        return;
    }
    registerPixelCodecs();
    // chooseRepresentation does the decoding. The data set must also be writable uncompressed
    // afterwards, or the cleaning is refused.
    if (data.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad() ||
        !data.canWriteXfer(EXS_LittleEndianExplicit)) {
        cannotClean(QStringLiteral("its pixels (%1) cannot be decoded")
                        .arg(QString::fromLatin1(source.getXferName())));
    }
    // Only the decoded representation remains, so the filled pixels are the ones that get written
    // or encoded.
    pixels.removeAllButCurrentRepresentations();
}

template <class Sample>
void fill(Sample* values, const Geometry& g, const BlackoutBox& box) {
    // Boxes are clipped to the image. Example: x 500 with width 100 on 512 columns fills columns
    // 500 to 511, and a box starting past the edge fills nothing.
    const long x0 = std::min<long>(box.x, g.columns);
    const long y0 = std::min<long>(box.y, g.rows);
    // The sum is done in long so that a large box cannot overflow before it is clipped.
    const long x1 = std::min<long>(long(box.x) + box.width, g.columns);
    const long y1 = std::min<long>(long(box.y) + box.height, g.rows);
    const long plane = g.rows * g.columns;
    for (long frame = 0; frame < g.frames; ++frame) {
        // Each frame holds rows times columns times samples values, whatever the planar layout.
        Sample* first = values + frame * plane * g.samples;
        for (long y = y0; y < y1; ++y) {
            for (long x = x0; x < x1; ++x) {
                for (int s = 0; s < g.samples; ++s) {
                    // Example: a 2x2 RGB image (plane 4), pixel x 1, y 0, sample 2 is at 2*4+0+1 =
                    // 9 when planar and at (0*2+1)*3+2 = 5 when interleaved.
                    const long at = g.planar ? s * plane + y * g.columns + x
                                             : (y * g.columns + x) * g.samples + s;
                    first[at] = Sample(g.darkest[size_t(s)]);
                }
            }
        }
    }
}

void fillBoxes(DcmPixelData& pixels, const Geometry& g, const std::vector<BlackoutBox>& boxes) {
    // Example: 512 x 512, one sample, one frame, 2 bytes gives 524288 bytes.
    const unsigned long needed =
        static_cast<unsigned long>(g.rows * g.columns * g.samples * g.frames * g.bytes);
    // The length is checked before any write, so fill never indexes past the buffer.
    if (pixels.getLength() < needed) {
        cannotClean(QStringLiteral("its pixel data is shorter than its rows and columns"));
    }
    if (g.bytes == 2) {
        Uint16* values = nullptr;
        if (pixels.getUint16Array(values).bad() || values == nullptr) {
            cannotClean(QStringLiteral("its pixel data cannot be read"));
        }
        for (const BlackoutBox& box : boxes) {
            fill(values, g, box);
        }
        return;
    }
    Uint8* values = nullptr;
    if (pixels.getUint8Array(values).bad() || values == nullptr) {
        // 8-bit samples held as words (implicit little endian): the bytes are in file order.
        Uint16* words = nullptr;
        if (pixels.getUint16Array(words).bad() || words == nullptr) {
            cannotClean(QStringLiteral("its pixel data cannot be read"));
        }
        values = reinterpret_cast<Uint8*>(words);
    }
    for (const BlackoutBox& box : boxes) {
        fill(values, g, box);
    }
}

// Only these four syntaxes are encoded again in their own compression after the cleaning.
bool isLossless(const DcmXfer& xfer) {
    const E_TransferSyntax syntax = xfer.getXfer();
    return syntax == EXS_RLELossless || syntax == EXS_JPEGLSLossless ||
           syntax == EXS_JPEGProcess14 || syntax == EXS_JPEGProcess14SV1;
}

// The source's own compression where it is lossless; the decoded pixels otherwise. The copy
// is written in the data set's original transfer syntax, which is still the source's.
void encodeAgain(DcmDataset& data, const DcmXfer& source) {
    if (!source.isEncapsulated()) {
        return;
    }
    if (!isLossless(source)) {
        // A lossy source is not compressed a second time. The original syntax is made to follow
        // the decoded pixels, so the copy is written uncompressed.
        data.updateOriginalXfer();
        return;
    }
    // A lossless source that cannot be re-encoded is refused, rather than written in a form other
    // than the source's.
    if (data.chooseRepresentation(source.getXfer(), nullptr).bad() ||
        !data.canWriteXfer(source.getXfer())) {
        cannotClean(QStringLiteral("its pixels cannot be encoded again as %1")
                        .arg(QString::fromLatin1(source.getXferName())));
    }
}

}  // namespace

ImageLayout imageLayoutOf(DcmDataset& data) {
    ImageLayout layout;
    // Absent tags give empty text, and absent rows or columns give 0.
    layout.modality = text(data, DCM_Modality);
    layout.manufacturer = text(data, DCM_Manufacturer);
    layout.modelName = text(data, DCM_ManufacturerModelName);
    layout.sopClassUid = text(data, DCM_SOPClassUID);
    Uint16 rows = 0;
    Uint16 columns = 0;
    data.findAndGetUint16(DCM_Rows, rows);
    data.findAndGetUint16(DCM_Columns, columns);
    layout.rows = rows;
    layout.columns = columns;
    return layout;
}

void blackOutBoxes(DcmDataset& data, const std::vector<BlackoutBox>& boxes) {
    DcmElement* element = nullptr;
    if (data.findAndGetElement(DCM_PixelData, element).bad() || element == nullptr) {
        cannotClean(QStringLiteral("the image has no pixel data"));
    }
    auto* pixels = dynamic_cast<DcmPixelData*>(element);
    if (pixels == nullptr) {
        cannotClean(QStringLiteral("its pixel data cannot be read"));
    }
    // The source syntax is taken before decode, because decoding changes the representation that
    // encodeAgain must return to.
    const DcmXfer source(data.getOriginalXfer());
    decode(data, *pixels, source);
    // Read after decoding: the decoder may have changed the colour model (YCbCr to RGB).
    const Geometry geometry = geometryOf(data);
    // The geometry is only valid for the decoded buffer, so the fill comes after decode and the
    // encoding after the fill.
    fillBoxes(*pixels, geometry, boxes);
    encodeAgain(data, source);
}

}  // namespace quillbox
