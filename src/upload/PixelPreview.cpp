/*
 * Turns the first frame of a DICOM file into a small grey picture. greyPreview registers the
 * codecs and loads the file. firstFrame then decodes the data set in place to uncompressed
 * little-endian explicit and reduces each pixel to one value. greyPreview stretches those values
 * from their minimum to their maximum onto 0 to 255 and samples every step-th pixel. A header it
 * does not handle, a failed decode or pixel data shorter than rows times columns times samples
 * gives nullopt, never a partial picture.
 */
#include "upload/PixelPreview.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QFile>
#include <algorithm>
#include <vector>

#include "upload/PixelCleaner.h"

namespace quillbox {
namespace {

// The first frame's values plus just what scaling and sampling need; only the first rows × columns
// × samples values of the pixel data are read, so later frames are ignored.
struct FirstFrame {
    long rows = 0;
    long columns = 0;
    int samples = 1;
    bool planar = false;
    bool inverted = false;     // MONOCHROME1: the smallest value is white
    std::vector<long> values;  // one per pixel: the grey, or the mean of the colour samples
};

// Tags that are missing keep their defaults here: samples stays 1, and a missing BitsAllocated
// stays 0, which the check below rejects.
std::optional<FirstFrame> firstFrame(DcmDataset& data) {
    Uint16 rows = 0, columns = 0, samples = 1, allocated = 0, planar = 0, signedness = 0;
    data.findAndGetUint16(DCM_Rows, rows);
    data.findAndGetUint16(DCM_Columns, columns);
    data.findAndGetUint16(DCM_SamplesPerPixel, samples);
    data.findAndGetUint16(DCM_BitsAllocated, allocated);
    data.findAndGetUint16(DCM_PlanarConfiguration, planar);
    data.findAndGetUint16(DCM_PixelRepresentation, signedness);
    // chooseRepresentation rewrites the data set's pixel data uncompressed, and fails when no
    // registered decoder handles its transfer syntax; the caller must have registered the codecs
    // first.
    if (rows == 0 || columns == 0 || (samples != 1 && samples != 3) ||
        (allocated != 8 && allocated != 16) ||
        data.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad()) {
        return std::nullopt;
    }
    OFString photometric;
    data.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    FirstFrame frame{
        rows, columns, samples, samples == 3 && planar == 1, photometric == "MONOCHROME1", {}};
    // For a 512 × 512 image, pixels is 262144.
    const long pixels = long(rows) * columns;
    // Planar data holds all of sample s in one block, so green (s = 1) of pixel 10 is at 262144 +
    // 10. Interleaved data holds the samples of a pixel together, so that value is at 10 × 3 + 1 =
    // 31.
    const auto sample = [&](const auto* values, long pixel, int s) {
        return frame.planar ? values[s * pixels + pixel] : values[pixel * samples + s];
    };
    const auto collect = [&](const auto* values, auto asValue) {
        frame.values.resize(size_t(pixels));
        for (long p = 0; p < pixels; ++p) {
            long sum = 0;
            for (int s = 0; s < samples; ++s) {
                sum += asValue(sample(values, p, s));
            }
            // Integer mean of the samples: 10, 20 and 31 give 61 / 3 = 20.
            frame.values[size_t(p)] = sum / samples;
        }
    };
    unsigned long count = 0;
    if (allocated == 16) {
        const Uint16* values = nullptr;
        // Stored 16-bit values are read as unsigned and reinterpreted when PixelRepresentation is
        // 1, so 0xFFFF counts as -1, not 65535.
        if (data.findAndGetUint16Array(DCM_PixelData, values, &count).bad() || values == nullptr ||
            count < static_cast<unsigned long>(pixels * samples)) {
            return std::nullopt;
        }
        collect(values, [signedness](Uint16 v) { return signedness ? long(Sint16(v)) : long(v); });
    } else {
        const Uint8* values = nullptr;
        if (data.findAndGetUint8Array(DCM_PixelData, values, &count).bad() || values == nullptr ||
            count < static_cast<unsigned long>(pixels * samples)) {
            return std::nullopt;
        }
        // For 8-bit data PixelRepresentation is not consulted; every byte counts as 0 to 255.
        collect(values, [](Uint8 v) { return long(v); });
    }
    return frame;
}

}  // namespace

std::optional<GreyPreview> greyPreview(const QString& path, int maxSide) {
    registerPixelCodecs();
    DcmFileFormat file;
    if (file.loadFile(OFFilename(QFile::encodeName(path).constData())).bad()) {
        return std::nullopt;
    }
    const std::optional<FirstFrame> frame = firstFrame(*file.getDataset());
    if (!frame) {
        return std::nullopt;
    }
    // values is never empty here, because rows and columns are both non-zero.
    const auto [low, high] = std::minmax_element(frame->values.begin(), frame->values.end());
    // A flat image has high equal to low, and the floor of 1 keeps the division below defined;
    // every level is then 0.
    const long range = std::max(1L, *high - *low);
    // A 2048 × 1536 image with maxSide 256 gives step 8 and a 256 × 192 preview. An image already
    // smaller than maxSide keeps step 1 and is never enlarged.
    const double step = std::max(1.0, double(std::max(frame->rows, frame->columns)) / maxSide);
    GreyPreview preview;
    preview.width = std::max(1, int(frame->columns / step));
    preview.height = std::max(1, int(frame->rows / step));
    preview.grey.resize(qsizetype(preview.width) * preview.height);
    for (int y = 0; y < preview.height; ++y) {
        for (int x = 0; x < preview.width; ++x) {
            // Nearest neighbour: the preview pixel (x, y) takes the source pixel at (floor(x ×
            // step), floor(y × step)).
            const long from = long(y * step) * frame->columns + long(x * step);
            // With low 100, high 1100 and a value of 600: 500 × 255 / 1000 = 127.
            long level = (frame->values[size_t(from)] - *low) * 255 / range;
            // MONOCHROME1 is flipped so that 0 stays the darkest, as GreyPreview promises.
            if (frame->inverted) {
                level = 255 - level;
            }
            preview.grey[qsizetype(y) * preview.width + x] = char(level);
        }
    }
    return preview;
}

}  // namespace quillbox
