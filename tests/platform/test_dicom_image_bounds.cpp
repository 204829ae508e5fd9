// Decoding compressed images crafted against the receiving station: the size the header
// claims is held against the bound before any codec allocates, whatever the scan says.
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <gtest/gtest.h>

#include <QFileInfo>
#include <algorithm>

#include "kit/HostileDicom.h"
#include "kit/TempHome.h"
#include "platform/DicomFileIo.h"
#include "platform/DicomImageBounds.h"

namespace quillbox {
namespace {

// The codecs a receiving station has, for this test's process only.
struct Decoders {
    // Registers the JPEG and JPEG-LS decoders for the test's duration; the destructor unregisters
    // them in the reverse order.
    Decoders() {
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
    }
    ~Decoders() {
        DJLSDecoderRegistration::cleanup();
        DJDecoderRegistration::cleanup();
    }
};

TEST(DicomImageBounds, RefusesImagesThatWouldDecodePastTheBoundBeforeDecoding) {
    const Decoders decoders;
    test::TempHome home;
    struct Case {
        const char* what;
        quint16 rows;
        quint16 columns;
        QByteArray scan;
        int frames;
        QByteArray syntax;
        const char* refusal;  // "" for an image that decodes
    };
    const QByteArray jpegLs = "1.2.840.10008.1.2.4.80";
    // Pixels are one byte each, so decoded size is rows x columns x frames. 32768 x 32768 =
    // 1073741824 bytes, which is 1024 MB. 65535 x 65535 is about 4096 MB. 512 x 512 x 1100 =
    // 288358400 bytes, exactly 275 MB. Each of these is past the 256 MB bound, while 1024 x 1024
    // is 1 MB, so that image reaches the codec.
    const Case cases[] = {
        {"64 x 64 zeros, as the scan says", 64, 64, test::jpegLsZeros(64, 64), 1, jpegLs, ""},
        {"a gigabyte of zeros in a few kilobytes of runs", 32768, 32768,
         test::jpegLsZeros(32768, 32768), 1, jpegLs,
         "would take 1024 MB decoded, more than the 256 MB"},
        {"65535 x 65535 in the header, 512 x 512 in the scan", 65535, 65535,
         test::jpegLsZeros(512, 512), 1, jpegLs, "would take 4096 MB decoded"},
        {"small frames, but 1100 of them", 512, 512, test::jpegLsZeros(512, 512), 1100, jpegLs,
         "would take 275 MB decoded"},
        {"a header larger than its scan, within the bound", 1024, 1024, test::jpegLsZeros(512, 512),
         1, jpegLs, "the codec refused it"},
        {"JPEG 2000, which no codec here decodes", 64, 64, QByteArray(64, '\x11'), 1,
         "1.2.840.10008.1.2.4.90", "this program cannot decode JPEG 2000"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case writes its own numbered file, so no case reads another case's file.
        const QString path = home.scratch() + QStringLiteral("/%1.dcm").arg(++n);
        test::writeEncapsulatedImage(path, c.rows, c.columns, c.scan, c.frames, c.syntax);
        // Every crafted file stays under 512 KiB, so each refusal comes from the claimed decoded
        // size and never from the file's size.
        EXPECT_LT(QFileInfo(path).size(), 512 * 1024);
        DcmFileFormat file;
        loadDicomFile(file, path);
        DcmDataset& data = *file.getDataset();

        // An empty result means the data set was converted to explicit little endian; otherwise it
        // holds the reason for the refusal.
        const QString refusal = changePixelEncoding(data, EXS_LittleEndianExplicit);

        if (*c.refusal == '\0') {
            ASSERT_TRUE(refusal.isEmpty()) << refusal.toStdString();
            const Uint8* pixels = nullptr;
            unsigned long count = 0;
            ASSERT_TRUE(data.findAndGetUint8Array(DCM_PixelData, pixels, &count).good());
            // One byte per pixel: a 64 x 64 image must decode to 4096 zero bytes.
            EXPECT_EQ(count, static_cast<unsigned long>(c.rows) * c.columns);
            EXPECT_TRUE(std::all_of(pixels, pixels + count, [](Uint8 v) { return v == 0; }));
            continue;
        }
        EXPECT_TRUE(refusal.contains(QString::fromLatin1(c.refusal))) << refusal.toStdString();
        // A refused data set is left in its compressed transfer syntax.
        EXPECT_NE(data.getCurrentXfer(), EXS_LittleEndianExplicit);
    }
}

}  // namespace
}  // namespace quillbox
