#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "core/SessionError.h"

namespace quillbox {

// How the anonymized copies of uncompressed images are written (setting CompressImages).
enum class ImageCompression { None, JpegLsLossless };

// The choice a CompressImages setting names: "None" (or empty) or "JPEG-LS", in any letter
// case; nullopt for any other text.
std::optional<ImageCompression> imageCompressionNamed(const QString& setting);
// The setting's text for a choice, as the settings file stores it.
QString imageCompressionSetting(ImageCompression compression);

// What became of one file.
struct CompressionOutcome {
    bool compressed = false;
    QString keptBecause;                // why the file stayed as it was; "" otherwise
    std::optional<SessionError> error;  // the file could not be read or its new form written
};

// Rewrites the DICOM file at `path` in JPEG-LS Lossless (1.2.840.10008.1.2.4.80) when its
// pixel data allows it; decoding gives back every stored value bit for bit, the sign
// extension of signed images included. A file that cannot take it stays untouched, with the
// reason: no pixel data, pixel data already compressed, floating-point or wider than 16 bits,
// a layout the codec does not take, or bits above Bits Stored that are not a signed value's
// sign (an overlay, which the codec would cut). The new file replaces the old one whole or not
// at all (a full disk leaves the old one). Touches no session state: safe on worker threads.
CompressionOutcome compressToJpegLs(const QString& path);

// compressToJpegLs without touching the file: when the image is compressed, `bytes` holds the
// whole new file; otherwise it is empty and the file is to be packed as it is.
CompressionOutcome jpegLsBytesOf(const QString& path, QByteArray& bytes);

// compressToJpegLs for every file of `paths` on worker threads (one per processor), calling
// `whileWaiting` on this thread once at the start and about every 20 ms after. Outcomes come
// in the order of `paths`.
// When `whileWaiting` throws, the files not yet started stay as they are, the ones under way
// are finished, and the exception goes on.
std::vector<CompressionOutcome> compressAllToJpegLs(const QStringList& paths,
                                                    const std::function<void()>& whileWaiting);

}  // namespace quillbox
