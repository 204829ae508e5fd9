/*
 * Reads DICOM files with DCMTK for tests: transferSyntaxOf looks only at the meta header, while
 * decodedPixels loads the whole file, converts the dataset to explicit little-endian so compressed
 * pixel data gets decoded, and copies the pixel bytes out. The decoders are registered once per
 * process, before the first decode.
 */
#include "kit/DecodedPixels.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

#include <QFile>
#include <mutex>
#include <stdexcept>
#include <string>

namespace quillbox::test {
namespace {

OFFilename fileName(const QString& path) {
    return OFFilename(QFile::encodeName(path).constData());
}

}  // namespace

QString transferSyntaxOf(const QString& path) {
    DcmFileFormat file;
    // ERM_metaOnly reads only the meta header, which is all the UID needs; a header without the
    // UID gives an empty string.
    if (file.loadFile(fileName(path), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_metaOnly)
            .bad()) {
        return {};
    }
    OFString uid;
    file.getMetaInfo()->findAndGetOFString(DCM_TransferSyntaxUID, uid);
    return QString::fromLatin1(uid.c_str());
}

QByteArray decodedPixels(const QString& path) {
    static std::once_flag decoders;
    // call_once keeps codec registration to a single time even when tests decode from several
    // threads.
    std::call_once(decoders, [] {
        DJLSDecoderRegistration::registerCodecs();
        DJDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
    });
    DcmFileFormat file;
    const OFCondition loaded = file.loadFile(fileName(path));
    if (loaded.bad()) {
        throw std::runtime_error("cannot read " + path.toStdString() + ": " + loaded.text());
    }
    DcmDataset& data = *file.getDataset();
    // Asking for the uncompressed explicit little-endian representation makes DCMTK decode
    // compressed pixel data with the registered codecs; canWriteXfer confirms the dataset really
    // can be written in that syntax afterwards.
    const OFCondition decoded = data.chooseRepresentation(EXS_LittleEndianExplicit, nullptr);
    if (decoded.bad() || !data.canWriteXfer(EXS_LittleEndianExplicit)) {
        throw std::runtime_error("cannot decode " + path.toStdString() + ": " + decoded.text());
    }
    DcmElement* pixels = nullptr;
    if (data.findAndGetElement(DCM_PixelData, pixels).bad() || pixels == nullptr) {
        throw std::runtime_error("no pixel data in " + path.toStdString());
    }
    Uint8* bytes = nullptr;
    // When the byte view is refused, the same pixel buffer is read through its 16-bit word view
    // instead.
    if (pixels->getUint8Array(bytes).bad() || bytes == nullptr) {
        // Pixel data of type OW gives its values as 16-bit words in memory order.
        Uint16* words = nullptr;
        if (pixels->getUint16Array(words).bad() || words == nullptr) {
            throw std::runtime_error("unreadable pixel data in " + path.toStdString());
        }
        bytes = reinterpret_cast<Uint8*>(words);
    }
    // getLength counts bytes, so the copy has the same size whichever view gave the pointer; on a
    // little-endian machine word data comes out low byte first.
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(pixels->getLength()));
}

}  // namespace quillbox::test
