#include "upload/ImageCompression.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>

#include <QThreadPool>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

#include "platform/DicomFileIo.h"
#include "platform/DicomImageBounds.h"

namespace quillbox {
namespace {

void registerEncoder() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The raw encoder hands the stored sample bits to the codec as they are; the cooked
        // one goes through the toolkit's image model, which is not needed for lossless.
        DJLSEncoderRegistration::registerCodecs(0, 0, 0, 0, OFFalse);
    });
}

// The Image Pixel attributes the checks need; nullopt when one is missing.
struct PixelLayout {
    Uint16 samples = 0;
    Uint16 allocated = 0;
    Uint16 stored = 0;
    Uint16 highBit = 0;
    bool signedValues = false;  // Pixel Representation 1; absent means unsigned
};

std::optional<PixelLayout> pixelLayoutOf(DcmDataset& data) {
    PixelLayout layout;
    if (data.findAndGetUint16(DCM_SamplesPerPixel, layout.samples).bad() ||
        data.findAndGetUint16(DCM_BitsAllocated, layout.allocated).bad() ||
        data.findAndGetUint16(DCM_BitsStored, layout.stored).bad() ||
        data.findAndGetUint16(DCM_HighBit, layout.highBit).bad()) {
        return std::nullopt;
    }
    Uint16 representation = 0;
    data.findAndGetUint16(DCM_PixelRepresentation, representation);
    layout.signedValues = representation == 1;
    return layout;
}

// Whether the bits above Bits Stored carry nothing the codec could lose. Unsigned values must
// leave them zero. A signed value may carry its sign there (scanners write negative CT values
// sign-extended to 16 bits); the raw encoder codes the whole word and decoding gives it back,
// while cutting the extension off first would make every change of sign a jump across the
// range, which costs about a quarter more bytes. Anything else up there (an overlay, stray
// bits) is kept by leaving the image as it is.
template <typename Word>
bool fitsStoredBits(const Word* values, unsigned long count, unsigned stored, bool signedValues) {
    using Signed = std::make_signed_t<Word>;
    for (unsigned long i = 0; i < count; ++i) {
        // Signed: everything from the sign bit up is all zeros or all ones.
        const int above = signedValues ? int(Signed(values[i])) >> (stored - 1)
                                       : int(unsigned(values[i]) >> stored);
        if (above != 0 && !(signedValues && above == -1)) {
            return false;
        }
    }
    return true;
}

bool samplesFitStoredBits(DcmElement& pixels, const PixelLayout& layout) {
    if (layout.stored >= layout.allocated) {
        return true;
    }
    if (layout.allocated == 16) {
        Uint16* values = nullptr;
        return pixels.getUint16Array(values).good() && values != nullptr &&
               fitsStoredBits(values, pixels.getLength() / 2, layout.stored, layout.signedValues);
    }
    Uint8* values = nullptr;
    return pixels.getUint8Array(values).good() && values != nullptr &&
           fitsStoredBits(values, pixels.getLength(), layout.stored, layout.signedValues);
}

// Why the data set stays as it is; "" when it is to be compressed.
QString reasonToKeep(DcmDataset& data) {
    if (data.tagExists(DCM_FloatPixelData) || data.tagExists(DCM_DoubleFloatPixelData)) {
        return QStringLiteral("floating-point pixel data");
    }
    DcmElement* pixels = nullptr;
    if (data.findAndGetElement(DCM_PixelData, pixels).bad() || pixels == nullptr) {
        return QStringLiteral("no pixel data");
    }
    const DcmXfer syntax(data.getOriginalXfer());
    if (syntax.isEncapsulated()) {
        return QStringLiteral("already compressed (") + QString::fromLatin1(syntax.getXferName()) +
               u')';
    }
    const std::optional<PixelLayout> layout = pixelLayoutOf(data);
    if (!layout) {
        return QStringLiteral("incomplete pixel description");
    }
    if (layout->allocated > 16 || layout->stored > 16) {
        return QStringLiteral("more than 16 bits per sample");
    }
    if ((layout->allocated != 8 && layout->allocated != 16) || layout->stored < 2 ||
        layout->highBit + 1 != layout->stored || (layout->samples != 1 && layout->samples != 3)) {
        return QStringLiteral("a pixel layout JPEG-LS does not take");
    }
    if (!samplesFitStoredBits(*pixels, *layout)) {
        return QStringLiteral("pixel values beyond Bits Stored");
    }
    return {};
}

}  // namespace

std::optional<ImageCompression> imageCompressionNamed(const QString& setting) {
    const QString name = setting.trimmed();
    if (name.isEmpty() || name.compare(QStringLiteral("None"), Qt::CaseInsensitive) == 0) {
        return ImageCompression::None;
    }
    if (name.compare(QStringLiteral("JPEG-LS"), Qt::CaseInsensitive) == 0) {
        return ImageCompression::JpegLsLossless;
    }
    return std::nullopt;
}

QString imageCompressionSetting(ImageCompression compression) {
    return compression == ImageCompression::JpegLsLossless ? QStringLiteral("JPEG-LS")
                                                           : QStringLiteral("None");
}

namespace {

// Loads `path` into `file` and turns its pixel data into JPEG-LS in memory; false, with the
// reason in `outcome`, when the image stays as it is.
bool encodeLoaded(DcmFileFormat& file, const QString& path, CompressionOutcome& outcome) {
    registerEncoder();
    loadDicomFile(file, path);
    DcmDataset& data = *file.getDataset();
    outcome.keptBecause = reasonToKeep(data);
    if (!outcome.keptBecause.isEmpty()) {
        return false;
    }
    const DJLSRepresentationParameter lossless(0, OFTrue);
    QString refusal = changePixelEncoding(data, EXS_JPEGLSLossless, &lossless);
    if (refusal.isEmpty() && !data.canWriteXfer(EXS_JPEGLSLossless)) {
        refusal = QStringLiteral("no JPEG-LS form came out");
    }
    if (!refusal.isEmpty()) {
        outcome.keptBecause =
            QStringLiteral("the JPEG-LS encoder did not take it (") + refusal + u')';
        return false;
    }
    // The file is written in the syntax the data set now holds.
    data.updateOriginalXfer();
    return true;
}

// Runs `work`, turning what it throws into the outcome's error.
template <typename Work>
CompressionOutcome outcomeOf(const QString& path, Work&& work) {
    CompressionOutcome outcome;
    try {
        work(outcome);
    } catch (const SessionFailure& failure) {
        outcome.error = failure.error();
    } catch (const std::bad_alloc&) {
        outcome.error = makeError(errors::kOutOfMemory, path);
    } catch (...) {
        outcome.error = makeError(errors::kInternalError, path);
    }
    return outcome;
}

}  // namespace

CompressionOutcome compressToJpegLs(const QString& path) {
    return outcomeOf(path, [&](CompressionOutcome& outcome) {
        DcmFileFormat file;
        if (encodeLoaded(file, path, outcome)) {
            saveDicomFileWhole(file, path);
            outcome.compressed = true;
        }
    });
}

CompressionOutcome jpegLsBytesOf(const QString& path, QByteArray& bytes) {
    bytes.clear();
    return outcomeOf(path, [&](CompressionOutcome& outcome) {
        DcmFileFormat file;
        if (encodeLoaded(file, path, outcome)) {
            bytes = dicomFileBytes(file, path);
            outcome.compressed = true;
        }
    });
}

std::vector<CompressionOutcome> compressAllToJpegLs(const QStringList& paths,
                                                    const std::function<void()>& whileWaiting) {
    QThreadPool pool;
    pool.setMaxThreadCount(QThread::idealThreadCount());
    // Declared after the pool, so it runs first: queued files are dropped rather than started
    // when the caller stops waiting, and nothing runs on past this function.
    struct StopGuard {
        QThreadPool& pool;
        ~StopGuard() {
            pool.clear();
            pool.waitForDone();
        }
    } guard{pool};

    std::vector<std::future<CompressionOutcome>> jobs;
    jobs.reserve(size_t(paths.size()));
    for (const QString& path : paths) {
        auto promise = std::make_shared<std::promise<CompressionOutcome>>();
        jobs.push_back(promise->get_future());
        pool.start([promise, path] { promise->set_value(compressToJpegLs(path)); });
    }
    // Once before any wait: a Cancel already pressed stops here, however quickly the jobs
    // would have finished.
    if (whileWaiting) {
        whileWaiting();
    }
    std::vector<CompressionOutcome> outcomes;
    outcomes.reserve(jobs.size());
    for (std::future<CompressionOutcome>& job : jobs) {
        while (job.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
            if (whileWaiting) {
                whileWaiting();
            }
        }
        outcomes.push_back(job.get());
    }
    return outcomes;
}

}  // namespace quillbox
