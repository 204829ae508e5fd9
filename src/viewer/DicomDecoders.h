#pragma once

namespace quillbox {

// Makes DCMTK able to decompress JPEG, JPEG-LS and RLE pixel data, for a receiver that takes
// images only uncompressed. Safe to call any number of times from the thread that sends; the
// decoders stay registered until the program ends.
void registerDicomDecoders();

}  // namespace quillbox
