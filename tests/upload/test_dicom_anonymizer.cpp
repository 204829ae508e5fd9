/*
 * Tests the DICOM anonymizer end to end. ShortHash and the UID helpers are checked on fixed
 * inputs. The Anonymizer fixture then builds source files with the test factory, runs anonymize on
 * them and reads each copy back through DicomFile. Each copy must land in the kit's Temp folder
 * under its new SOP Instance UID and leave its source byte for byte unchanged. It must carry
 * hashed patient codes and derived UIDs, keep its transfer syntax and pixel data, and lose private
 * attributes and direct identifiers at every depth. Several tests change kit.values or
 * kit.settings before calling anonymize, because the copy's Accession Number and UID form follow
 * them.
 */
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstring>
#include <map>
#include <set>
#include "core/OperationBoundary.h"
#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "kit/StandInViewerFixture.h"
#include "platform/DicomFileCheck.h"
#include "upload/AnonymizeQueue.h"
#include "upload/DicomAnonymizer.h"

#include "AnonymizerTestKit.h"

namespace quillbox {
namespace {

using namespace anonymizer_test;

TEST(ShortHashAndUids, HashWindows1252BytesAndFormValidUids) {
    // An empty name and empty tag with a length of 32 give a fixed 32-character uppercase hex
    // string. Pinning it makes any change to the hash input or its text encoding show up here.
    EXPECT_EQ(ShortHash(QString(), QString(), 32),
              QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    // The third argument caps the length. This name hashed for NAME yields 15 characters, the
    // value the copy's Patient Name must carry in later tests.
    EXPECT_EQ(ShortHash(QStringLiteral("M\u00fcller^J\u00fcrgen"), QStringLiteral("NAME"), 15),
              QStringLiteral("73F57FA619475A5"));
    // derivedUid turns a source UID and the patient name into a 2.25 root followed by decimal
    // digits. This exact value comes back as the expected Study Instance UID in
    // tableValuesOfTheCopy and in the next test.
    EXPECT_EQ(derivedUid(QStringLiteral("1.2.3"), QStringLiteral("M\u00fcller^J\u00fcrgen")),
              QStringLiteral("2.25.72688231815782262763479652590019545785"));
    // The sixteen bytes are read as one unsigned integer written in decimal after 2.25. All bits
    // clear give 0, and all bits set give 2^128-1, the largest value sixteen bytes can reach.
    EXPECT_EQ(uidFromUuidBytes(QByteArray(16, '\0')), QStringLiteral("2.25.0"));
    EXPECT_EQ(uidFromUuidBytes(QByteArray(16, '\xff')),
              QStringLiteral("2.25.340282366920938463463374607431768211455"));
    // Two calls in a row must give different UIDs. Only the first is checked for valid form.
    const QString a = newInstanceUid();
    const QString b = newInstanceUid();
    EXPECT_NE(a, b);
    expectValidUid(a.toStdString(), "random UID");
}

TEST(ShortHashAndUids, StudyAndSeriesNeverCoincideAndKeepTheirValues) {
    const QString name = QStringLiteral("M\u00fcller^J\u00fcrgen");
    struct Case {
        const char* what;
        QString study;
        QString series;
    };
    // The cases cover each way the two UIDs could collide: both missing, series missing, and a
    // series equal to the study. Each is tried in decimal and in hex form.
    const Case cases[] = {
        {"both present", QStringLiteral("1.2.3"), QStringLiteral("1.2.3.4")},
        {"neither", QString(), QString()},
        {"no series", QStringLiteral("1.2.3"), QString()},
        {"series equals study", QStringLiteral("1.2.3"), QStringLiteral("1.2.3")},
    };
    for (bool hex : {false, true}) {
        for (const Case& c : cases) {
            const StudyAndSeriesUids uids = deriveStudyAndSeriesUids(c.study, c.series, name, hex);
            EXPECT_NE(uids.study, uids.series) << c.what << (hex ? " (hex)" : "");
        }
    }
    // A present series UID derives as it always did, so packages of one series still group.
    const StudyAndSeriesUids uids =
        deriveStudyAndSeriesUids(QStringLiteral("1.2.3"), QStringLiteral("1.2.3.4"), name, false);
    // With both UIDs present, the study UID is the same value as in the first test. The series UID
    // is derivedUid of its own source UID, so every image of one source series maps to one copy
    // series.
    EXPECT_EQ(uids.study, QStringLiteral("2.25.72688231815782262763479652590019545785"));
    EXPECT_EQ(uids.series, derivedUid(QStringLiteral("1.2.3.4"), name));
}

// What the copy of the factory's image holds where the table acts, and what it keeps.
struct TableValue {
    // Attribute looked up in the copy's top-level data set.
    DcmTagKey tag;
    // Expected text as DicomFile::text returns it. "<absent>" marks an attribute that must not
    // exist, and an empty string marks one that must exist with no value.
    std::string value;
};

// Expected values for a copy of the factory's default image with Study Instance UID 1.2.3. The
// study UID and both patient codes are derived, and the birth date is kept. The Accession Number
// is the kit's user name, the four dates equal the Study Date, and the staff and institution
// fields are emptied.
std::vector<TableValue> tableValuesOfTheCopy() {
    return {
        {DCM_StudyInstanceUID, "2.25.72688231815782262763479652590019545785"},
        {DCM_PatientName, "73F57FA619475A5"},
        {DCM_PatientID, "373554A58CEB521"},
        {DCM_PatientBirthDate, "19650412"},
        {DCM_AccessionNumber, "sender@example.org"},
        {DCM_StudyDate, "20240115"},
        {DCM_SeriesDate, "20240115"},
        {DCM_AcquisitionDate, "20240115"},
        {DCM_ContentDate, "20240115"},
        {DCM_StudyTime, "101530"},
        {DCM_InstanceCreationDate, ""},
        {DCM_InstitutionName, ""},
        {DCM_ReferringPhysicianName, ""},
        {DCM_InstitutionalDepartmentName, ""},
        {DCM_NameOfPhysiciansReadingStudy, ""},
        {DCM_OperatorsName, ""},
        {DCM_PatientComments, ""},
        {DCM_RequestingPhysician, ""},
        {DCM_RequestingService, ""},
        // Kept as they were.
        {DCM_PatientSex, "M"},
        {DCM_PatientAge, "058Y"},
        {DCM_StudyDescription, "Thorax"},
        {DCM_Modality, "CT"},
        {DCM_SpecificCharacterSet, "ISO_IR 100"},
        // The patient's other identifiers go (the factory writes two).
        {DCM_OtherPatientIDsSequence, "<absent>"},
    };
}

TEST_F(Anonymizer, WritesTheTableValuesIntoACopyInTemp) {
    test::CtImageOptions options;
    options.studyInstanceUid = QStringLiteral("1.2.3");
    const QString input = source(QStringLiteral("ct.dcm"), options);
    // The source bytes are kept so the test can prove anonymize only reads its input.
    const QByteArray before = test::readAll(input);

    const QString copy = anonymize(input);
    ASSERT_FALSE(copy.isEmpty()) << kit.errorLog().toStdString();
    EXPECT_EQ(test::readAll(input), before);  // the source is never modified
    // A successful copy shows no message to the user.
    EXPECT_TRUE(kit.ui.calls.empty());

    DicomFile out(copy);
    ASSERT_TRUE(out.loaded());
    // The copy sits directly in Temp, named after its own new SOP Instance UID plus .dcm. Two
    // copies of one image therefore share a file name.
    EXPECT_EQ(QFileInfo(copy).absoluteFilePath(),
              QDir(kit.paths.temp())
                  .filePath(QString::fromStdString(out.text(DCM_SOPInstanceUID)) +
                            QStringLiteral(".dcm")));
    // Temp holds exactly the copy; a leftover intermediate file would make this list longer.
    EXPECT_EQ(tempFiles(), QStringList{QFileInfo(copy).fileName()});

    for (const TableValue& e : tableValuesOfTheCopy()) {
        EXPECT_EQ(out.text(e.tag), e.value) << tagName(e.tag);
    }

    // UIDs in valid form; the meta header names the new instance.
    for (const DcmTagKey& tag : {DCM_StudyInstanceUID, DCM_SeriesInstanceUID, DCM_SOPInstanceUID}) {
        expectValidUid(out.text(tag), tagName(tag).c_str());
    }
    // The meta header must be rewritten to match the data set, so a reader that trusts the meta
    // header finds the new instance and the same SOP class.
    EXPECT_EQ(out.metaText(DCM_MediaStorageSOPInstanceUID), out.text(DCM_SOPInstanceUID));
    EXPECT_EQ(out.metaText(DCM_MediaStorageSOPClassUID), out.text(DCM_SOPClassUID));

    DicomFile original(input);
    // The SOP Instance UID is new while the pixel bytes are identical, 512*512*2 = 524,288 of
    // them. The identity changes but the image data passes through untouched.
    EXPECT_NE(out.text(DCM_SOPInstanceUID), original.text(DCM_SOPInstanceUID));
    EXPECT_EQ(out.pixelBytes(), original.pixelBytes());
    EXPECT_EQ(out.pixelBytes().size(), 512 * 512 * 2);
}

// The bytes of the pixel data element as stored: native pixels or the encapsulated
// fragments of a compressed syntax.
QByteArray storedPixelData(const QString& path) {
    const QByteArray bytes = test::readAll(path);
    // (7FE0,0010) little endian; the last occurrence is the top-level pixel data.
    const qsizetype at = bytes.lastIndexOf(QByteArray("\xe0\x7f\x10\x00", 4));
    // A negative index means no little-endian pixel data tag was found, and the result is empty.
    // Otherwise the result runs from the tag to the end of the file, header and value together.
    return at < 0 ? QByteArray() : bytes.mid(at);
}

TEST_F(Anonymizer, KeepsTransferSyntaxAndPixelDataByteForByte) {
    struct Case {
        const char* name;
        bool implicitVr;
        QStringList convert;  // a DCMTK tool and its options that re-encode the source
        bool storedPixelsComparable;
    };
    // storedPixelsComparable is false in two cases. A deflated data set is compressed, so the tag
    // bytes storedPixelData searches for never appear in plain form. In big endian the tag's bytes
    // come in the other order.
    const Case cases[] = {
        {"explicit little endian", false, {}, true},
        {"implicit little endian", true, {}, true},
        {"JPEG lossless (encapsulated)", false, {QStringLiteral("dcmcjpeg")}, true},
        {"JPEG-LS lossless (encapsulated)", false, {QStringLiteral("dcmcjpls")}, true},
        {"deflated explicit little endian",
         false,
         {QStringLiteral("dcmconv"), QStringLiteral("+td")},
         false},
        {"explicit big endian", false, {QStringLiteral("dcmconv"), QStringLiteral("+tb")}, false},
    };
    for (const Case& c : cases) {
        test::CtImageOptions options;
        options.implicitVr = c.implicitVr;
        // A 64 by 48 image keeps conversions and byte comparisons quick.
        options.rows = 64;
        options.columns = 48;
        QString input = source(QStringLiteral("ts.dcm"), options);
        if (!c.convert.isEmpty()) {
            const QString converted = scratch(QStringLiteral("tsc.dcm"));
            QProcess tool;
            // The first list entry is the program and the rest its options, followed by the input
            // and output paths. The DCMTK command-line tools must be on the PATH.
            tool.start(c.convert.front(), c.convert.mid(1) + QStringList{input, converted});
            // Waits up to 60 seconds. A tool that hangs or fails stops the case rather than
            // letting it test an unconverted file.
            ASSERT_TRUE(tool.waitForFinished(60000)) << c.name;
            ASSERT_EQ(tool.exitCode(), 0) << c.name;
            input = converted;
        }
        DicomFile original(input);
        ASSERT_TRUE(original.loaded()) << c.name;
        const QString copy = anonymize(input);
        DicomFile out(copy);
        ASSERT_TRUE(out.loaded()) << c.name << ": " << kit.errorLog().toStdString();
        // Both the data set's syntax and the meta header's Transfer Syntax UID must match the
        // source, so the copy is never transcoded.
        EXPECT_EQ(out.transferSyntax(), original.transferSyntax()) << c.name;
        EXPECT_EQ(out.metaText(DCM_TransferSyntaxUID), original.metaText(DCM_TransferSyntaxUID))
            << c.name;
        // Decoded pixels must match for every syntax. For comparable cases the stored bytes,
        // encapsulated fragments included, must match too, which rules out decompressing and
        // recompressing.
        EXPECT_EQ(out.pixelBytes(), original.pixelBytes()) << c.name;
        if (c.storedPixelsComparable) {
            const QByteArray pixels = storedPixelData(input);
            // More than 100 bytes proves the search landed on real pixel data rather than a stray
            // match near the end.
            EXPECT_GT(pixels.size(), 100) << c.name;
            EXPECT_EQ(storedPixelData(copy), pixels) << c.name;
        }
    }
}

TEST_F(Anonymizer, DerivedIdentifiersFollowStudyAndPatient) {
    test::CtImageOptions first = smallImage();
    first.studyInstanceUid = QStringLiteral("1.2.840.99.1");
    first.seriesInstanceUid = QStringLiteral("1.2.840.99.1.1");
    test::CtImageOptions otherPatient = first;
    otherPatient.patientName = QStringLiteral("Other^Person");
    test::CtImageOptions sameStudyNextImage = first;
    sameStudyNextImage.pixelSeed = 2;

    const QString input = source(QStringLiteral("a.dcm"), first);
    // The same input is anonymized twice. Both copies get the same SOP Instance UID, so they get
    // the same file name.
    DicomFile once(anonymize(input));
    DicomFile twice(anonymize(input));
    DicomFile sibling(anonymize(source(QStringLiteral("b.dcm"), sameStudyNextImage)));
    DicomFile stranger(anonymize(source(QStringLiteral("c.dcm"), otherPatient)));
    ASSERT_TRUE(once.loaded() && twice.loaded() && sibling.loaded() && stranger.loaded());

    // One image stays one image, however often it is copied; its neighbour is another.
    EXPECT_NE(once.text(DCM_SOPInstanceUID), sibling.text(DCM_SOPInstanceUID));
    EXPECT_EQ(once.text(DCM_SOPInstanceUID), twice.text(DCM_SOPInstanceUID));
    for (const DcmTagKey& tag :
         {DCM_StudyInstanceUID, DCM_SeriesInstanceUID, DCM_PatientName, DCM_PatientID}) {
        EXPECT_EQ(once.text(tag), twice.text(tag)) << tagName(tag);
        EXPECT_EQ(once.text(tag), sibling.text(tag)) << tagName(tag);
    }
    // Only the patient name differs from the first source, yet the study and series UIDs change,
    // because the name goes into their derivation.
    EXPECT_NE(once.text(DCM_StudyInstanceUID), stranger.text(DCM_StudyInstanceUID));
    EXPECT_NE(once.text(DCM_SeriesInstanceUID), stranger.text(DCM_SeriesInstanceUID));
    EXPECT_NE(once.text(DCM_PatientName), stranger.text(DCM_PatientName));
    // Four runs leave three files, since once and twice map to one name derived from the same SOP
    // Instance UID.
    EXPECT_EQ(tempFiles().size(), 3);
}

TEST_F(Anonymizer, ThePatientHashesAlikeInEveryCharacterSet) {
    test::CtImageOptions latin = smallImage();
    latin.studyInstanceUid = QStringLiteral("1.2.3");
    test::CtImageOptions unicode = latin;
    unicode.utf8 = true;
    DicomFile fromLatin(anonymize(source(QStringLiteral("latin.dcm"), latin)));
    DicomFile fromUnicode(anonymize(source(QStringLiteral("utf8.dcm"), unicode)));
    ASSERT_TRUE(fromLatin.loaded() && fromUnicode.loaded());
    // The UTF-8 source keeps ISO_IR 192 in the copy, yet its Patient Name hashes to the same 15
    // characters as the Latin source in the first test. The hash is therefore taken over the
    // name's text, not its stored bytes.
    EXPECT_EQ(fromUnicode.text(DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(fromUnicode.text(DCM_PatientName), "73F57FA619475A5");
    EXPECT_EQ(fromUnicode.text(DCM_StudyInstanceUID), fromLatin.text(DCM_StudyInstanceUID));
    // Text written into the copy follows its character set.
    kit.values.UserName = QStringLiteral("j\u00fcrgen@example.org");
    DicomFile accession(anonymize(source(QStringLiteral("acc.dcm"), latin)));
    // The Latin source's copy stores ü as the single ISO_IR 100 byte 0xFC, not as two UTF-8 bytes.
    EXPECT_EQ(accession.text(DCM_AccessionNumber), "j\xfcrgen@example.org");
}

TEST_F(Anonymizer, LegacySettingKeepsTheHexUidForm) {
    kit.settings.LegacyHexUIDs = true;
    test::CtImageOptions options = smallImage();
    options.studyInstanceUid = QStringLiteral("1.2.3");
    DicomFile out(anonymize(source(QStringLiteral("hex.dcm"), options)));
    ASSERT_TRUE(out.loaded());
    // With LegacyHexUIDs the study UID becomes 20 hex characters instead of a 2.25 decimal UID.
    // The SOP Instance UID must still pass the UID form check.
    EXPECT_EQ(out.text(DCM_StudyInstanceUID), "36AF3E8595F7FF4832BA");
    expectValidUid(out.text(DCM_SOPInstanceUID), "SOP Instance UID");
}

TEST_F(Anonymizer, BirthDateIsNormalisedOrReplaced) {
    struct Case {
        std::optional<QString> birthDate;
        std::string expected;
    };
    // A valid date passes unchanged and a dotted date loses its dots. An absent, empty, impossible
    // (month 13, day 40) or non-date value becomes 18991231.
    const Case cases[] = {
        {QStringLiteral("19650412"), "19650412"},
        {QStringLiteral("1965.04.12"), "19650412"},
        {std::nullopt, "18991231"},
        {QString(), "18991231"},
        {QStringLiteral("19651340"), "18991231"},
        {QStringLiteral("unknown"), "18991231"},
    };
    for (const Case& c : cases) {
        test::CtImageOptions options = smallImage();
        options.birthDate = c.birthDate;
        DicomFile out(anonymize(source(QStringLiteral("bd.dcm"), options)));
        ASSERT_TRUE(out.loaded());
        EXPECT_EQ(out.text(DCM_PatientBirthDate), c.expected)
            << (c.birthDate ? c.birthDate->toStdString() : "<absent>");
    }
}

// The copy's values of the dates, the UIDs and the patient's other identifiers, for the
// sources that used to come out wrong.
TEST_F(Anonymizer, CopiesOnlyValuesValidForTheirTarget) {
    test::CtImageOptions unDate = smallImage();
    unDate.studyDateAsUn = true;
    unDate.studyDate = QStringLiteral("20030805");
    test::CtImageOptions invalidDate = smallImage();
    invalidDate.studyDate = QStringLiteral("1997.04.24");
    test::CtImageOptions noDate = smallImage();
    noDate.studyDate = std::nullopt;
    test::CtImageOptions noUids = smallImage();
    noUids.studyAndSeriesUids = false;
    test::CtImageOptions nestedIds = smallImage();
    nestedIds.otherPatientIdsNested = true;

    struct Case {
        const char* name;
        QString input;
        std::map<DcmTagKey, std::string> expected;
    };
    // A Study Date stored as UN is still read and copied into the other three dates. An invalid
    // Study Date is kept as it stands, while the other dates keep the factory's own 20240116 to
    // 20240118 instead of taking it. With no Study Date, an empty one is written. A structured
    // report without Series Date gets none added.
    const Case cases[] = {
        {"Study Date stored as UN",
         source(QStringLiteral("un.dcm"), unDate),
         {{DCM_StudyDate, "20030805"},
          {DCM_SeriesDate, "20030805"},
          {DCM_AcquisitionDate, "20030805"},
          {DCM_ContentDate, "20030805"}}},
        {"invalid Study Date",
         source(QStringLiteral("invalid.dcm"), invalidDate),
         {{DCM_StudyDate, "1997.04.24"},
          {DCM_SeriesDate, "20240116"},
          {DCM_AcquisitionDate, "20240117"},
          {DCM_ContentDate, "20240118"}}},
        {"no Study Date",
         source(QStringLiteral("nodate.dcm"), noDate),
         {{DCM_StudyDate, ""}, {DCM_SeriesDate, "20240116"}, {DCM_ContentDate, "20240118"}}},
        {"structured report without Study Date",
         test::writeStructuredReport(scratch(QStringLiteral("sr.dcm"))).path,
         {{DCM_StudyDate, ""}, {DCM_ContentDate, "20240201"}, {DCM_SeriesDate, "<absent>"}}},
        {"Other Patient IDs Sequence inside an item",
         source(QStringLiteral("nested.dcm"), nestedIds),
         {{DCM_OtherPatientIDsSequence, "<absent>"}}},
    };
    for (const Case& c : cases) {
        DicomFile out(anonymize(c.input));
        ASSERT_TRUE(out.loaded()) << c.name << ": " << kit.errorLog().toStdString();
        for (const auto& [tag, value] : c.expected) {
            EXPECT_EQ(out.text(tag), value) << c.name << ": " << tagName(tag);
        }
        // The copy's first element must be Specific Character Set, so no element with a lower tag
        // survives ahead of it.
        EXPECT_EQ(out.data().getElement(0)->getTag().getXTag(), DCM_SpecificCharacterSet) << c.name;
        // (0010,1002) is the Other Patient IDs Sequence. It must be gone from every path,
        // including when the source put it inside an item.
        for (const std::string& path : out.tagPaths()) {
            EXPECT_EQ(path.find("(0010,1002)"), std::string::npos) << c.name << ": " << path;
        }
    }

    // Without source study and series UIDs, the copy still gets valid and distinct ones.
    DicomFile withoutUids(anonymize(source(QStringLiteral("nouids.dcm"), noUids)));
    ASSERT_TRUE(withoutUids.loaded());
    expectValidUid(withoutUids.text(DCM_StudyInstanceUID), "Study Instance UID");
    expectValidUid(withoutUids.text(DCM_SeriesInstanceUID), "Series Instance UID");
    EXPECT_NE(withoutUids.text(DCM_StudyInstanceUID), withoutUids.text(DCM_SeriesInstanceUID));
}

TEST_F(Anonymizer, DropsPrivateAttributesAtEveryDepthAndNothingButDirectIdentifiers) {
    const QString input = source(QStringLiteral("private.dcm"), smallImage());
    DicomFile original(input);
    const std::set<std::string> before = original.tagPaths();
    size_t privateCount = 0;
    size_t nestedPrivate = 0;
    for (const std::string& path : before) {
        if (isPrivatePath(path)) {
            ++privateCount;
            // tagPaths marks each step into a sequence item with '[', so a private path containing
            // one lies below the top level.
            nestedPrivate += path.find('[') != std::string::npos ? 1 : 0;
        }
    }
    ASSERT_GE(privateCount, 9u);  // the fixture has them at the top level and nested
    ASSERT_GE(nestedPrivate, 6u);

    DicomFile out(anonymize(input));
    ASSERT_TRUE(out.loaded());
    const std::set<std::string> after = out.tagPaths();
    for (const std::string& path : after) {
        EXPECT_FALSE(isPrivatePath(path)) << path;
    }
    for (const std::string& path : before) {
        // rfind at position 0 is a prefix test. The top-level Other Patient IDs Sequence and every
        // path beneath it are the only non-private paths allowed to disappear.
        const bool directIdentifier = path.rfind("(0010,1002)", 0) == 0;
        if (!isPrivatePath(path) && !directIdentifier) {
            EXPECT_TRUE(after.count(path)) << "attribute removed: " << path;
        }
    }
}

// Every directly identifying attribute of the generated list, filled at the top level and
// inside an item, is gone or empty in the copy; only Patient's Name and ID carry the derived
// codes at the top level.
TEST_F(Anonymizer, RemovesOrEmptiesEveryDirectIdentifierAtEveryDepth) {
    std::vector<const ProfileRule*> direct;
    for (const ProfileRule& rule : profileRules()) {
        if (rule.directIdentifier) {
            direct.push_back(&rule);
        }
    }
    // At least 15 direct-identifier rules are expected; with fewer, the loop below would prove
    // little.
    ASSERT_GE(direct.size(), 15u);
    test::CtImageOptions options = smallImage();
    options.extend = [&direct](DcmItem& data) {
        DcmItem* nested = nullptr;
        ASSERT_TRUE(
            data.findOrCreateSequenceItem(DCM_PerformedProtocolCodeSequence, nested, -2).good());
        for (const ProfileRule* rule : direct) {
            // Each marker spells its own tag: group 0x0010 with element 0x0010 gives QBX00100010.
            // A value left over in a failure message therefore shows which rule missed it.
            const QString marker = QStringLiteral("QBX%1%2")
                                       .arg(rule->group, 4, 16, QLatin1Char('0'))
                                       .arg(rule->element, 4, 16, QLatin1Char('0'))
                                       .toUpper();
            ASSERT_TRUE(test::putSampleValue(data, rule->group, rule->element, marker));
            ASSERT_TRUE(test::putSampleValue(*nested, rule->group, rule->element, marker));
        }
    };
    const QString input = source(QStringLiteral("direct.dcm"), options);
    const QString copy = anonymize(input);
    DicomFile out(copy);
    ASSERT_TRUE(out.loaded()) << kit.errorLog().toStdString();

    DcmItem* nested = nullptr;
    ASSERT_TRUE(
        out.data().findAndGetSequenceItem(DCM_PerformedProtocolCodeSequence, nested).good());
    for (const ProfileRule* rule : direct) {
        const DcmTagKey tag(rule->group, rule->element);
        for (DcmItem* item : {static_cast<DcmItem*>(&out.data()), nested}) {
            const std::string value = DicomFile::textIn(*item, tag);
            // Only Patient Name and Patient ID at the top level may hold a value, the derived
            // codes. The same tags inside the item must be removed or emptied like the rest.
            const bool derivedAtTop =
                item != nested && (tag == DCM_PatientName || tag == DCM_PatientID);
            if (!derivedAtTop) {
                EXPECT_TRUE(value == "<absent>" || value.empty())
                    << rule->name << (item == nested ? " (nested): " : ": ") << value;
            }
        }
    }
    // No marker survives anywhere in the file's bytes.
    EXPECT_EQ(test::readAll(copy).indexOf("QBX"), -1);
    // The source must hold more than 2*n-3 markers, more than 27 for 15 rules. This shows the
    // markers really were written, so their absence from the copy means something.
    EXPECT_GT(test::readAll(input).count("QBX"), qsizetype(2 * direct.size()) - 3);
}

TEST_F(Anonymizer, EmptiedAttributesExistEvenWhenTheSourceLackedThem) {
    test::CtImageOptions options = smallImage();
    options.staffAttributes = false;
    const QString input = source(QStringLiteral("bare.dcm"), options);
    // The test only means something if the source lacks the attribute, hence the precondition.
    ASSERT_FALSE(DicomFile(input).has(DCM_InstitutionName));
    DicomFile out(anonymize(input));
    ASSERT_TRUE(out.loaded());
    // Every attribute rule's tag must exist in the copy. Rules with the Empty action must be
    // present with no value, created when the source had none.
    for (const AttributeRule& rule : attributeRules()) {
        const DcmTagKey tag(rule.group, rule.element);
        EXPECT_TRUE(out.has(tag)) << rule.name;
        if (rule.action == AttributeAction::Empty) {
            EXPECT_EQ(out.text(tag), "") << rule.name;
        }
    }
}

TEST_F(Anonymizer, AccessionNumberIsTheCurrentUserName) {
    // The Accession Number follows kit.values.UserName as it stands at the time of the call.
    kit.values.UserName = QStringLiteral("changed.at@login.example");
    DicomFile out(anonymize(source(QStringLiteral("acc.dcm"), smallImage())));
    ASSERT_TRUE(out.loaded());
    EXPECT_EQ(out.text(DCM_AccessionNumber), "changed.at@login.example");
}

TEST_F(Anonymizer, IdentityInTheMetaHeaderNeverReachesTheCopy) {
    const QString input = scratch(QStringLiteral("meta.dcm"));
    test::writeIdentityInMetaHeader(input);
    const QString copy = anonymize(input);
    ASSERT_FALSE(copy.isEmpty()) << kit.errorLog().toStdString();

    const QByteArray bytes = test::readAll(copy);
    // Text the fixture places in the meta header must appear nowhere in the copy's bytes.
    EXPECT_EQ(bytes.indexOf("Secret"), -1);
    EXPECT_EQ(bytes.indexOf("HIDDEN"), -1);
    // The 128-byte preamble is written as zeros, so nothing from the source's preamble carries
    // over.
    EXPECT_EQ(bytes.left(128), QByteArray(128, '\0'));
    DicomFile out(copy);
    ASSERT_TRUE(out.loaded());
    const std::set<DcmTagKey> standardMeta = {DCM_FileMetaInformationGroupLength,
                                              DCM_FileMetaInformationVersion,
                                              DCM_MediaStorageSOPClassUID,
                                              DCM_MediaStorageSOPInstanceUID,
                                              DCM_TransferSyntaxUID,
                                              DCM_ImplementationClassUID,
                                              DCM_ImplementationVersionName,
                                              DCM_SourceApplicationEntityTitle,
                                              DCM_SendingApplicationEntityTitle,
                                              DCM_ReceivingApplicationEntityTitle,
                                              DCM_PrivateInformationCreatorUID,
                                              DCM_PrivateInformation};
    // Each meta header element of the copy must be one of the standard ones listed above; anything
    // else the source put there must be dropped.
    for (unsigned long i = 0; i < out.meta().card(); ++i) {
        const DcmTagKey tag = out.meta().getElement(i)->getTag().getXTag();
        EXPECT_TRUE(standardMeta.count(tag)) << tag.toString().c_str();
    }
    // Patient Name is still derived from the data set's own name, not from anything in the meta
    // header.
    EXPECT_EQ(out.text(DCM_PatientName),
              ShortHash(QStringLiteral("M\u00fcller^J\u00fcrgen"), QStringLiteral("NAME"), 15)
                  .toStdString());
}

}  // namespace
}  // namespace quillbox
