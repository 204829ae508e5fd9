#pragma once

#include <QByteArray>
#include <QString>

namespace quillbox::test {

// The transfer syntax UID of a DICOM file's meta header; "" when it cannot be read.
QString transferSyntaxOf(const QString& path);

// The pixel data of a DICOM file as uncompressed little-endian samples, decoded first when
// the file holds them compressed (JPEG-LS, JPEG, RLE): two files show the same pixel values
// exactly when these bytes are equal. Throws std::runtime_error when the file cannot be read
// or decoded.
QByteArray decodedPixels(const QString& path);

}  // namespace quillbox::test
