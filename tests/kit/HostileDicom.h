#pragma once

#include <QString>

namespace quillbox::test {

// A CT-classed file in Deflated Explicit VR Little Endian whose data set holds, after its UIDs,
// one private OB value of `zeros` zero bytes: a few kilobytes on disk per gigabyte inflated.
// Written byte for byte; no toolkit is asked to build it. Throws std::runtime_error when the
// file cannot be written.
void writeDeflatedZeros(const QString& path, qint64 zeros);

// One explicit little endian element as bytes: a 16-bit length after the type, or the long
// form (two zero bytes, a 32-bit length) for OB, OW, SQ, UN, UT and the like. `value` is
// written as given, not padded: a test may want it odd.
QByteArray explicitElement(quint16 group, quint16 element, const char* vr, const QByteArray& value);

// A file with preamble and meta header (CT class, explicit little endian) followed by
// `dataSet` byte for byte. Throws std::runtime_error when it cannot be written.
void writeDataSetBytes(const QString& path, const QByteArray& dataSet);

// The scan of a lossless JPEG-LS image of `width` x `height` 8-bit zeros, coded by hand from
// the run mode's rules: every line is one run, so a gigabyte of pixels takes a few kilobytes.
QByteArray jpegLsZeros(quint16 width, quint16 height);

// A CT-classed file whose header gives `rows` x `columns` 8-bit samples and `frames` frames in
// the transfer syntax `syntax` (JPEG-LS Lossless by default), and whose pixel data is the one
// fragment `scan`. Written byte for byte. Throws std::runtime_error when it cannot be written.
void writeEncapsulatedImage(const QString& path, quint16 rows, quint16 columns,
                            const QByteArray& scan, int frames = 1,
                            const QByteArray& syntax = "1.2.840.10008.1.2.4.80");

}  // namespace quillbox::test
