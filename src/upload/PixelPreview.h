#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace quillbox {

// A small grey picture of an image's first frame, one byte per pixel, darkest 0: enough to
// judge where blacked-out boxes fall, not to read the image.
struct GreyPreview {
    int width = 0;
    int height = 0;
    QByteArray grey;  // width * height bytes, row by row
};

// The preview of a DICOM file's first frame, at most `maxSide` pixels on its longer side;
// nullopt when the file's pixels cannot be shown (an unreadable file, a missing codec).
std::optional<GreyPreview> greyPreview(const QString& path, int maxSide);

}  // namespace quillbox
