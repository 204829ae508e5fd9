#pragma once

#include <QString>

namespace quillbox::test {

// A CT-classed file in Deflated Explicit VR Little Endian whose data set holds, after its UIDs,
// one private OB value of `zeros` zero bytes: a few kilobytes on disk per gigabyte inflated.
// Written byte for byte; no toolkit is asked to build it. Throws std::runtime_error when the
// file cannot be written.
void writeDeflatedZeros(const QString& path, qint64 zeros);

}  // namespace quillbox::test
