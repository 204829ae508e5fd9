/*
 * Checks the quick header walk against the toolkit's reading of the same file. Each case writes
 * the kit's CT image and may then change it, through writing options, a rewrite by the toolkit in
 * another encoding, or a cut. It then requires two things: readDicomHeaderQuickly either returns
 * nothing or returns the toolkit's summary, and readDicomHeader always equals the toolkit's
 * summary. Further tests compare the walk's values with what was written, and feed it hand-built
 * data sets where reading on would name another patient. The last test reads a list holding one
 * over-deep file through readDicomHeaders.
 */
#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "kit/DicomFactory.h"
#include "kit/HostileDicom.h"
#include "kit/TempHome.h"
#include "upload/DicomHeaders.h"

namespace quillbox {

// gtest prints a summary in failure messages through this overload; it sits in quillbox, outside
// the anonymous namespace, so argument-dependent lookup can find it. The UIDs are not printed, so
// two summaries that differ only there print alike.
void PrintTo(const DicomHeaderSummary& s, std::ostream* out) {
    *out << (s.readable ? "" : "(unreadable) ") << s.patientName.toStdString() << " | "
         << s.patientId.toStdString() << " | " << s.studyDate.toStdString() << " | "
         << s.studyDescription.toStdString() << " | " << s.modality.toStdString() << " | "
         << s.seriesNumber.toStdString() << " " << s.seriesDescription.toStdString();
}

namespace {

// Writes the kit's image again in another encoding, as other systems write their files.
void rewrite(const QString& path, E_TransferSyntax syntax, E_EncodingType sequences,
             E_FileWriteMode mode = EWM_fileformat) {
    // On failure these asserts return only from this helper, so the test goes on with the file as
    // it was; gtest still marks the test failed.
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(QFile::encodeName(path).constData()).good());
    // Puts the data set into the target syntax's representation before saving; nullptr passes no
    // codec parameters.
    ASSERT_TRUE(file.getDataset()->chooseRepresentation(syntax, nullptr).good());
    // Group lengths are recalculated for the new encoding and no padding is added; with mode
    // EWM_dataset the bare data set is written, without preamble or meta header.
    ASSERT_TRUE(file.saveFile(QFile::encodeName(path).constData(), syntax, sequences, EGL_recalcGL,
                              EPD_withoutPadding, 0, 0, mode)
                    .good());
}

// Cuts the file `into` bytes into the value of the first element with the tag.
void cutInside(const QString& path, const QByteArray& tag, qsizetype into) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // The search starts at 132, past the 128-byte preamble and the four-byte marker, so preamble
    // bytes are never matched; indexOf gives -1 when the tag is absent, which the next assert
    // catches.
    const qsizetype at = bytes.indexOf(tag, 132);
    ASSERT_GT(at, 0);
    // The 8 assumes the short explicit header (tag, two-letter type, two-byte length): for the
    // patient's name, into = 2 leaves two bytes of the value. An OB element has a 12-byte header,
    // so cutInside(p, kPrivateTag, 500) cuts 496 bytes into its 1000-byte value, still inside it.
    ASSERT_TRUE(file.resize(at + 8 + into));
}

// Tags as they lie in a little-endian file, group then element, each low byte first; the explicit
// size of 4 keeps the embedded NUL bytes.
const QByteArray kPatientNameTag("\x10\x00\x10\x00", 4);
const QByteArray kPrivateTag("\x09\x00\x99\x10", 4);

// Fills the private OB element (0009,1099) with size bytes of 0x5a; kPrivateTag above finds this
// element in the written file.
void putPrivateBytes(DcmItem& item, size_t size) {
    const std::vector<Uint8> bytes(size, 0x5a);
    item.putAndInsertUint8Array(DcmTag(0x0009, 0x1099, EVR_OB), bytes.data(),
                                static_cast<unsigned long>(bytes.size()));
}

// One case of the agreement test: how the kit writes the image, what is done to the file
// afterwards, and whether the walk must answer.
struct HeaderCase {
    const char* name;
    // Changes the kit's writing options before the image is written.
    std::function<void(test::CtImageOptions&)> options;
    std::function<void(const QString&)> after;  // empty: the file as the kit writes it
    // True: readDicomHeaderQuickly must return a summary; false: it must return nothing.
    bool quick;                                 // read without the toolkit
};

// For cases that change only the file after it is written.
const auto none = [](test::CtImageOptions&) {};

// Files the walk reads itself.
std::vector<HeaderCase> quickCases() {
    // Every case here must be answered by the walk with the toolkit's summary; the rewrite cases
    // save the kit's file again with sequences closed by delimiters instead of explicit lengths.
    return {
        {"explicit little endian, Latin-1", none, {}, true},
        {"implicit little endian", [](auto& o) { o.implicitVr = true; }, {}, true},
        {"UTF-8 texts", [](auto& o) { o.utf8 = true; }, {}, true},
        {"sequences of undefined length", none,
         [](const QString& p) { rewrite(p, EXS_LittleEndianExplicit, EET_UndefinedLength); }, true},
        {"implicit, sequences of undefined length", none,
         [](const QString& p) { rewrite(p, EXS_LittleEndianImplicit, EET_UndefinedLength); }, true},
        {"nested sequence in the referenced patient item",
         [](auto& o) { o.otherPatientIdsNested = true; },
         [](const QString& p) { rewrite(p, EXS_LittleEndianExplicit, EET_UndefinedLength); }, true},
        {"two values in a description",
         [](auto& o) {
             // The backslash separates two values; the summary keeps only the first, as the values
             // test checks.
             o.extend = [](DcmItem& item) {
                 item.putAndInsertString(DCM_StudyDescription, "Head\\Neck");
             };
         },
         {},
         true},
        {"no study or series UIDs", [](auto& o) { o.studyAndSeriesUids = false; }, {}, true},
        // Long values are passed over, not read.
        {"a private value of 5 MB before the wanted attributes end",
         [](auto& o) { o.extend = [](DcmItem& item) { putPrivateBytes(item, 5u << 20); }; },
         {},
         true},
    };
}

// Files the walk leaves to the toolkit.
std::vector<HeaderCase> toolkitCases() {
    // Every case here must make the walk return nothing, while readDicomHeader still yields the
    // toolkit's summary, readable or not.
    return {
        {"big endian", none,
         [](const QString& p) { rewrite(p, EXS_BigEndianExplicit, EET_ExplicitLength); }, false},
        {"deflated", none,
         [](const QString& p) { rewrite(p, EXS_DeflatedLittleEndianExplicit, EET_ExplicitLength); },
         false},
        {"no preamble or meta header", none,
         [](const QString& p) {
             // EWM_dataset drops the preamble and meta header, so the file begins directly with
             // the data set.
             rewrite(p, EXS_LittleEndianExplicit, EET_ExplicitLength, EWM_dataset);
         },
         false},
        {"Japanese character set",
         [](auto& o) {
             o.extend = [](DcmItem& item) {
                 // The first value is empty and the second names a code extension.
                 item.putAndInsertString(DCM_SpecificCharacterSet, "\\ISO 2022 IR 87");
             };
         },
         {},
         false},
        {"non-ASCII without a character set",
         [](auto& o) {
             // Deleting the character set leaves the kit's non-ASCII name bytes with no declared
             // set.
             o.extend = [](DcmItem& item) { item.findAndDeleteElement(DCM_SpecificCharacterSet); };
         },
         {},
         false},
        {"study date stored as UN", [](auto& o) { o.studyDateAsUn = true; }, {}, false},
        {"cut inside the patient's name", none,
         [](const QString& p) { cutInside(p, kPatientNameTag, 2); }, false},
        {"cut inside a value the walk skips",
         [](auto& o) { o.extend = [](DcmItem& item) { putPrivateBytes(item, 1000); }; },
         [](const QString& p) { cutInside(p, kPrivateTag, 500); }, false},
        {"a code extension after Latin-1",
         [](auto& o) {
             // A code extension as the second value, after Latin-1.
             o.extend = [](DcmItem& item) {
                 item.putAndInsertString(DCM_SpecificCharacterSet,
                                         "ISO 2022 IR 100\\ISO 2022 IR 87");
             };
         },
         {},
         false},
    };
}

// Walking the bytes and the toolkit's data set give the same summary for every file; the
// walk answers for the common encodings and leaves every other one to the toolkit.
TEST(DicomHeaders, TheQuickReadingAgreesWithTheToolkitOrLeavesTheFileToIt) {
    test::TempHome home;
    int index = 0;
    // Quick cases come first, then the toolkit cases are moved in; the range-for keeps the
    // returned temporary vector alive while its elements are moved out.
    std::vector<HeaderCase> cases = quickCases();
    for (HeaderCase& c : toolkitCases()) {
        cases.push_back(std::move(c));
    }
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The running index gives each case a file of its own.
        const QString path = home.scratch() + QStringLiteral("/im%1").arg(index++);
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        c.options(options);
        test::writeCtImage(path, options);
        if (c.after) {
            c.after(path);
        }
        const DicomHeaderSummary toolkit = readDicomHeaderWithToolkit(path);
        const std::optional<DicomHeaderSummary> quick = readDicomHeaderQuickly(path);
        // The walk must answer exactly where the case says: answering a toolkit case fails here as
        // much as standing aside on a quick one.
        EXPECT_EQ(quick.has_value(), c.quick);
        if (quick) {
            // Where the walk answers, the toolkit must read the file too and give an equal
            // summary.
            EXPECT_TRUE(toolkit.readable);
            EXPECT_EQ(*quick, toolkit);
        }
        // Checked for every case, answered or not, so the combined reading never differs from the
        // toolkit's.
        EXPECT_EQ(readDicomHeader(path), toolkit);
    }
}

// The values themselves, not only the agreement: names in both character sets turn into
// the same Unicode text, and a description keeps its first value.
TEST(DicomHeaders, QuickValuesAreTheImagesOwn) {
    test::TempHome home;
    // The same image in Latin-1 and in UTF-8; both must decode to the same Unicode name.
    for (const bool utf8 : {false, true}) {
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        options.utf8 = utf8;
        options.patientId = QStringLiteral("ID-7");
        options.extend = [](DcmItem& item) {
            item.putAndInsertString(DCM_StudyDescription, "Head\\Neck");
        };
        const QString path =
            home.scratch() + (utf8 ? QStringLiteral("/utf8.dcm") : QStringLiteral("/latin1.dcm"));
        const test::WrittenImage written = test::writeCtImage(path, options);
        const std::optional<DicomHeaderSummary> quick = readDicomHeaderQuickly(path);
        ASSERT_TRUE(quick.has_value());
        // The kit's own patient name has non-ASCII letters, so this checks the decoding of each
        // character set.
        EXPECT_EQ(quick->patientName, QStringLiteral("M\u00fcller^J\u00fcrgen"));
        EXPECT_EQ(quick->patientId, QStringLiteral("ID-7"));
        // Only the first of the two values "Head\\Neck".
        EXPECT_EQ(quick->studyDescription, QStringLiteral("Head"));
        // The UIDs are compared with those writeCtImage reports for the file it wrote.
        EXPECT_EQ(quick->studyUid, written.studyInstanceUid);
        EXPECT_EQ(quick->seriesUid, written.seriesInstanceUid);
        EXPECT_EQ(quick->studyDate, QStringLiteral("20240115"));
        EXPECT_EQ(quick->modality, QStringLiteral("CT"));
    }
}

// Pads a value to the even length the encoding needs: UI values with a NUL, all others with a
// space. So "EVE" becomes "EVE " while "CT" is left as it is.
QByteArray text(quint16 group, quint16 element, const char* vr, QByteArray value) {
    if (value.size() % 2 != 0) {
        value.append(vr[0] == 'U' && vr[1] == 'I' ? '\0' : ' ');
    }
    return test::explicitElement(group, element, vr, value);
}

// The two instance attributes and the modality, in ascending tag order, placed ahead of the
// patient attributes in the crafted sets; only the fourth set puts an element before them.
QByteArray identifiers() {
    return text(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.2") +
           text(0x0008, 0x0018, "UI", "2.25.1618033988749894848204586834365") +
           text(0x0008, 0x0060, "CS", "CT");
}

// Files where the walk, reading on, would name another patient than the toolkit: each is left
// to the toolkit, and the summary is the toolkit's, the one the package and the send carry.
TEST(DicomHeaders, TheWalkStandsAsideWhereItWouldReadOtherwise) {
    test::TempHome home;
    // A type the walk does not know: two bytes of length for the walk, four for the toolkit,
    // which passes over the first name into a value that hides the second.
    const QByteArray unknownType =
        test::explicitElement(0x0009, 0x1001, "XX", QByteArray()).left(6) +
        QByteArray("\x04\x00\x18\x00\x00\x00", 6) + text(0x0010, 0x0010, "PN", "EVE") +
        test::explicitElement(0x0010, 0x0011, "OB", text(0x0010, 0x0010, "PN", "MALLORY"));
    // One crafted data set with the name and ID the toolkit must read from it; an empty
    // patientName is not checked.
    struct Case {
        const char* what;
        QByteArray dataSet;
        QString patientName;
        QString patientId;
    };
    // In the first case the walk takes 4 as the length of XX, steps over the next four bytes and
    // would read the outer name. The toolkit reads the first two of the six bytes as reserved and
    // 0x18 = 24 as the length. That covers the 12-byte outer PN element (8 header, "EVE ") and the
    // OB element's 12-byte header, so it lands on the name hidden in the OB value. In the second
    // case the name follows an attribute of a higher group, out of order. In the third the
    // little-endian bytes are 0x3039 = 12345, which the toolkit gives as text.
    const Case cases[] = {
        {"a private type XX", identifiers() + unknownType, QStringLiteral("MALLORY"), {}},
        {"a patient's name after the image attributes",
         identifiers() + text(0x0010, 0x0020, "LO", "ID-1") +
             text(0x0028, 0x0010, "US", QByteArray("\x08\x00", 2)) +
             text(0x0010, 0x0010, "PN", "LATE^COMER"),
         QStringLiteral("LATE^COMER"), QStringLiteral("ID-1")},
        {"a Patient ID stored as UL",
         identifiers() + text(0x0010, 0x0010, "PN", "NUMBER^ONE") +
             text(0x0010, 0x0020, "UL", QByteArray("\x39\x30\x00\x00", 4)),
         QStringLiteral("NUMBER^ONE"), QStringLiteral("12345")},
        {"a character set padded with NUL",
         text(0x0008, 0x0005, "CS", QByteArray("ISO_IR 100\0\0", 12)) + identifiers() +
             text(0x0010, 0x0010, "PN", "M\xfcLLER"),
         {},
         {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = home.scratch() + QStringLiteral("/crafted%1.dcm").arg(++n);
        // Writes a file holding the given data set bytes.
        test::writeDataSetBytes(path, c.dataSet);

        const DicomHeaderSummary toolkit = readDicomHeaderWithToolkit(path);

        // For every crafted set the walk must stand aside, and the combined reading must equal the
        // toolkit's.
        EXPECT_FALSE(readDicomHeaderQuickly(path).has_value());
        EXPECT_EQ(readDicomHeader(path), toolkit);
        // The toolkit's reason is printed if it refuses the file.
        ASSERT_TRUE(toolkit.readable) << toolkit.refusal.toStdString();
        if (!c.patientName.isEmpty()) {
            EXPECT_EQ(toolkit.patientName, c.patientName);
        }
        EXPECT_EQ(toolkit.patientId, c.patientId);
    }
}

// A file nested deeper than any reader's stack, among good ones, read the way the window reads
// a folder: refused with its reason, on a reader thread, without taking the program down.
TEST(DicomHeaders, ADeeplyNestedFileIsRefusedWithItsReason) {
    test::TempHome home;
    const QString deep = home.scratch() + QStringLiteral("/deep.dcm");
    // Builds a file of 20000 sequences, each nested in the one before.
    test::writeNestedSequences(deep, 20000);
    QStringList paths{deep};
    for (int i = 0; i < 3; ++i) {
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        paths << test::writeCtImage(home.scratch() + QStringLiteral("/good%1.dcm").arg(i), options)
                     .path;
    }

    // One summary per path, in the order given, so index 0 is the deep file.
    const std::vector<DicomHeaderSummary> summaries = readDicomHeaders(paths);

    ASSERT_EQ(summaries.size(), 4u);
    EXPECT_FALSE(summaries[0].readable);
    // The refusal names the depth limit of 128.
    EXPECT_TRUE(summaries[0].refusal.contains(QStringLiteral("nested deeper than 128")))
        << summaries[0].refusal.toStdString();
    for (size_t i = 1; i < summaries.size(); ++i) {
        EXPECT_TRUE(summaries[i].readable) << summaries[i].refusal.toStdString();
    }
    // The toolkit on its own refuses the deep file as well.
    EXPECT_FALSE(readDicomHeaderWithToolkit(deep).readable);
}

}  // namespace
}  // namespace quillbox
