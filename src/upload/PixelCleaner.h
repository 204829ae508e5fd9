#pragma once

#include <vector>

#include "upload/BlackoutRules.h"

class DcmDataset;

namespace quillbox {

// The codecs a cleaned image passes through: decoders for every compression the toolkit
// reads, encoders for the lossless ones.
void registerPixelCodecs();

// The layout a black-out rule is matched against, from the data set's header.
ImageLayout imageLayoutOf(DcmDataset& data);

// Sets every pixel of `boxes` (clipped to the image) to the darkest value the image can show,
// in every frame, and leaves every other pixel as it was. Compressed pixel data is decoded
// first and encoded again in its own transfer syntax where that is lossless; a lossy source
// stays decoded, so the copy loses nothing more. Throws SessionFailure for pixels it cannot clean
// (a layout or colour model it does not know, a codec that is missing, data shorter than its rows
// and columns); the copy is then not written.
void blackOutBoxes(DcmDataset& data, const std::vector<BlackoutBox>& boxes);

}  // namespace quillbox
