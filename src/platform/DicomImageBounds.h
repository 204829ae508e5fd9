#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <QString>
#include <optional>

#include "platform/DicomFileCheck.h"

class DcmItem;
class DcmDataset;
class DcmRepresentationParameter;

namespace quillbox {

// How large an image's pixel data may be once decoded. A codec allocates what the header
// claims before it reads a bit of the stream, and a few kilobytes of run-length coding can
// stand for gigabytes; the same bound as for a deflated data set keeps every decoder within
// what one image of a real study needs.
inline constexpr qint64 kMaxDecodedBytes = kMaxInflatedBytes;

// The bytes the pixel data of `data` take uncompressed, from Rows, Columns, Samples per
// Pixel, Bits Allocated and Number of Frames (1 when absent or below 1, as the decoders
// take it). nullopt, with the reason in `why`, when one of the others is missing or zero.
std::optional<qint64> decodedPixelBytes(DcmItem& data, QString& why);

// Brings the pixel data of `data` into `target` (decoding a compressed image, encoding an
// uncompressed one with `parameter`), as the toolkit's chooseRepresentation does, but only
// when no codec has to allocate more than `maxBytes` for it: the bound is checked from the
// header before any codec runs, and a decoded result must have exactly the size the header
// gives. Uncompressed data changing only its byte order or VR encoding takes no codec and no
// bound. Returns why it did not, for a person ("" when it did): the image's size against the
// bound, a missing codec for the image's own encoding, the codec's own refusal, or a decoded
// size that contradicts the header (then `data` holds no decoded pixel data).
QString changePixelEncoding(DcmDataset& data, E_TransferSyntax target,
                            const DcmRepresentationParameter* parameter = nullptr,
                            qint64 maxBytes = kMaxDecodedBytes);

}  // namespace quillbox
