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

namespace quillbox {
namespace {

// A written DICOM file, fully loaded, for looking at.
class DicomFile {
  public:
    explicit DicomFile(const QString& path) {
        loaded_ = file_.loadFile(OFFilename(QFile::encodeName(path).constData())).good();
        if (loaded_) {
            file_.loadAllDataIntoMemory();
        }
    }
    bool loaded() const { return loaded_; }
    DcmDataset& data() { return *file_.getDataset(); }
    DcmMetaInfo& meta() { return *file_.getMetaInfo(); }

    bool has(const DcmTagKey& tag) { return data().tagExists(tag); }
    // The raw value without padding; "<absent>" when the attribute is missing.
    std::string text(const DcmTagKey& tag) { return textIn(data(), tag); }
    std::string metaText(const DcmTagKey& tag) {
        OFString value;
        meta().findAndGetOFString(tag, value);
        return value.c_str();
    }
    QByteArray pixelBytes() {
        const Uint8* bytes = nullptr;
        unsigned long count = 0;
        if (data().findAndGetUint8Array(DCM_PixelData, bytes, &count).bad() || bytes == nullptr) {
            return {};
        }
        return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(count));
    }
    E_TransferSyntax transferSyntax() { return data().getOriginalXfer(); }

    // Every tag at every depth, as "(gggg,eeee)" paths through the sequences.
    std::set<std::string> tagPaths() {
        std::set<std::string> paths;
        collect(data(), "", paths);
        return paths;
    }

    static std::string textIn(DcmItem& item, const DcmTagKey& tag) {
        OFString value;
        if (!item.tagExists(tag)) {
            return "<absent>";
        }
        item.findAndGetOFStringArray(tag, value);
        return value.c_str();
    }

  private:
    static void collect(DcmItem& item, const std::string& prefix, std::set<std::string>& out) {
        for (unsigned long i = 0; i < item.card(); ++i) {
            DcmElement* element = item.getElement(i);
            const std::string path = prefix + element->getTag().toString().c_str();
            out.insert(path);
            if (element->ident() == EVR_SQ) {
                auto* sequence = static_cast<DcmSequenceOfItems*>(element);
                for (unsigned long k = 0; k < sequence->card(); ++k) {
                    collect(*sequence->getItem(k), path + "[" + std::to_string(k) + "]", out);
                }
            }
        }
    }

    DcmFileFormat file_;
    bool loaded_ = false;
};

bool isPrivatePath(const std::string& path) {
    // Any component "(gggg," with an odd group.
    static const QRegularExpression group(QStringLiteral("\\(([0-9a-fA-F]{4}),"));
    auto matches = group.globalMatch(QString::fromStdString(path));
    while (matches.hasNext()) {
        if (matches.next().captured(1).toUInt(nullptr, 16) % 2 == 1) {
            return true;
        }
    }
    return false;
}

void expectValidUid(const std::string& uid, const char* what) {
    static const QRegularExpression form(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    const QString text = QString::fromStdString(uid);
    EXPECT_TRUE(form.match(text).hasMatch()) << what << ": " << uid;
    EXPECT_LE(text.size(), 64) << what << ": " << uid;
    for (const QString& component : text.split(u'.')) {
        EXPECT_FALSE(component.size() > 1 && component.startsWith(u'0'))
            << what << ": leading zero in " << uid;
    }
}

std::string tagName(const DcmTagKey& tag) {
    return DcmTag(tag).getTagName();
}

class Anonymizer : public ::testing::Test {
  protected:
    void SetUp() override { kit.values.UserName = QStringLiteral("sender@example.org"); }

    QString scratch(const QString& name) const { return QDir(kit.home.scratch()).filePath(name); }
    QString source(const QString& name, const test::CtImageOptions& options = {}) {
        return test::writeCtImage(scratch(name), options).path;
    }
    QString anonymize(const QString& input) {
        SessionContext context = kit.context();
        return AnonymizeImage(context, input);
    }
    QStringList errorLines() const {
        return kit.errorLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    QStringList tempFiles() const {
        return QDir(kit.paths.temp()).entryList(QDir::Files | QDir::Hidden);
    }

    test::SessionKit kit;
};

test::CtImageOptions smallImage() {
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    return options;
}

TEST(ShortHashAndUids, HashWindows1252BytesAndFormValidUids) {
    EXPECT_EQ(ShortHash(QString(), QString(), 32),
              QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
    EXPECT_EQ(ShortHash(QStringLiteral("M\u00fcller^J\u00fcrgen"), QStringLiteral("NAME"), 15),
              QStringLiteral("73F57FA619475A5"));
    EXPECT_EQ(derivedUid(QStringLiteral("1.2.3"), QStringLiteral("M\u00fcller^J\u00fcrgen")),
              QStringLiteral("2.25.72688231815782262763479652590019545785"));
    EXPECT_EQ(uidFromUuidBytes(QByteArray(16, '\0')), QStringLiteral("2.25.0"));
    EXPECT_EQ(uidFromUuidBytes(QByteArray(16, '\xff')),
              QStringLiteral("2.25.340282366920938463463374607431768211455"));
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
    EXPECT_EQ(uids.study, QStringLiteral("2.25.72688231815782262763479652590019545785"));
    EXPECT_EQ(uids.series, derivedUid(QStringLiteral("1.2.3.4"), name));
}

TEST_F(Anonymizer, WritesTheTableValuesIntoACopyInTemp) {
    test::CtImageOptions options;
    options.studyInstanceUid = QStringLiteral("1.2.3");
    const QString input = source(QStringLiteral("ct.dcm"), options);
    const QByteArray before = test::readAll(input);

    const QString copy = anonymize(input);
    ASSERT_FALSE(copy.isEmpty()) << kit.errorLog().toStdString();
    EXPECT_EQ(test::readAll(input), before);  // the source is never modified
    EXPECT_TRUE(kit.ui.calls.empty());

    DicomFile out(copy);
    ASSERT_TRUE(out.loaded());
    EXPECT_EQ(QFileInfo(copy).absoluteFilePath(),
              QDir(kit.paths.temp())
                  .filePath(QString::fromStdString(out.text(DCM_SOPInstanceUID)) +
                            QStringLiteral(".dcm")));
    EXPECT_EQ(tempFiles(), QStringList{QFileInfo(copy).fileName()});

    struct Expected {
        DcmTagKey tag;
        std::string value;
    };
    const Expected expected[] = {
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
    for (const Expected& e : expected) {
        EXPECT_EQ(out.text(e.tag), e.value) << tagName(e.tag);
    }

    // UIDs in valid form; the meta header names the new instance.
    for (const DcmTagKey& tag : {DCM_StudyInstanceUID, DCM_SeriesInstanceUID, DCM_SOPInstanceUID}) {
        expectValidUid(out.text(tag), tagName(tag).c_str());
    }
    EXPECT_EQ(out.metaText(DCM_MediaStorageSOPInstanceUID), out.text(DCM_SOPInstanceUID));
    EXPECT_EQ(out.metaText(DCM_MediaStorageSOPClassUID), out.text(DCM_SOPClassUID));

    DicomFile original(input);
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
    return at < 0 ? QByteArray() : bytes.mid(at);
}

TEST_F(Anonymizer, KeepsTransferSyntaxAndPixelDataByteForByte) {
    struct Case {
        const char* name;
        bool implicitVr;
        QStringList convert;  // a DCMTK tool and its options that re-encode the source
        bool storedPixelsComparable;
    };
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
        options.rows = 64;
        options.columns = 48;
        QString input = source(QStringLiteral("ts.dcm"), options);
        if (!c.convert.isEmpty()) {
            const QString converted = scratch(QStringLiteral("tsc.dcm"));
            QProcess tool;
            tool.start(c.convert.front(), c.convert.mid(1) + QStringList{input, converted});
            ASSERT_TRUE(tool.waitForFinished(60000)) << c.name;
            ASSERT_EQ(tool.exitCode(), 0) << c.name;
            input = converted;
        }
        DicomFile original(input);
        ASSERT_TRUE(original.loaded()) << c.name;
        const QString copy = anonymize(input);
        DicomFile out(copy);
        ASSERT_TRUE(out.loaded()) << c.name << ": " << kit.errorLog().toStdString();
        EXPECT_EQ(out.transferSyntax(), original.transferSyntax()) << c.name;
        EXPECT_EQ(out.metaText(DCM_TransferSyntaxUID), original.metaText(DCM_TransferSyntaxUID))
            << c.name;
        EXPECT_EQ(out.pixelBytes(), original.pixelBytes()) << c.name;
        if (c.storedPixelsComparable) {
            const QByteArray pixels = storedPixelData(input);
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
    DicomFile once(anonymize(input));
    DicomFile twice(anonymize(input));
    DicomFile sibling(anonymize(source(QStringLiteral("b.dcm"), sameStudyNextImage)));
    DicomFile stranger(anonymize(source(QStringLiteral("c.dcm"), otherPatient)));
    ASSERT_TRUE(once.loaded() && twice.loaded() && sibling.loaded() && stranger.loaded());

    EXPECT_NE(once.text(DCM_SOPInstanceUID), twice.text(DCM_SOPInstanceUID));
    for (const DcmTagKey& tag :
         {DCM_StudyInstanceUID, DCM_SeriesInstanceUID, DCM_PatientName, DCM_PatientID}) {
        EXPECT_EQ(once.text(tag), twice.text(tag)) << tagName(tag);
        EXPECT_EQ(once.text(tag), sibling.text(tag)) << tagName(tag);
    }
    EXPECT_NE(once.text(DCM_StudyInstanceUID), stranger.text(DCM_StudyInstanceUID));
    EXPECT_NE(once.text(DCM_SeriesInstanceUID), stranger.text(DCM_SeriesInstanceUID));
    EXPECT_NE(once.text(DCM_PatientName), stranger.text(DCM_PatientName));
    EXPECT_EQ(tempFiles().size(), 4);
}

TEST_F(Anonymizer, ThePatientHashesAlikeInEveryCharacterSet) {
    test::CtImageOptions latin = smallImage();
    latin.studyInstanceUid = QStringLiteral("1.2.3");
    test::CtImageOptions unicode = latin;
    unicode.utf8 = true;
    DicomFile fromLatin(anonymize(source(QStringLiteral("latin.dcm"), latin)));
    DicomFile fromUnicode(anonymize(source(QStringLiteral("utf8.dcm"), unicode)));
    ASSERT_TRUE(fromLatin.loaded() && fromUnicode.loaded());
    EXPECT_EQ(fromUnicode.text(DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(fromUnicode.text(DCM_PatientName), "73F57FA619475A5");
    EXPECT_EQ(fromUnicode.text(DCM_StudyInstanceUID), fromLatin.text(DCM_StudyInstanceUID));
    // Text written into the copy follows its character set.
    kit.values.UserName = QStringLiteral("j\u00fcrgen@example.org");
    DicomFile accession(anonymize(source(QStringLiteral("acc.dcm"), latin)));
    EXPECT_EQ(accession.text(DCM_AccessionNumber), "j\xfcrgen@example.org");
}

TEST_F(Anonymizer, LegacySettingKeepsTheHexUidForm) {
    kit.settings.LegacyHexUIDs = true;
    test::CtImageOptions options = smallImage();
    options.studyInstanceUid = QStringLiteral("1.2.3");
    DicomFile out(anonymize(source(QStringLiteral("hex.dcm"), options)));
    ASSERT_TRUE(out.loaded());
    EXPECT_EQ(out.text(DCM_StudyInstanceUID), "36AF3E8595F7FF4832BA");
    expectValidUid(out.text(DCM_SOPInstanceUID), "SOP Instance UID");
}

TEST_F(Anonymizer, BirthDateIsNormalisedOrReplaced) {
    struct Case {
        std::optional<QString> birthDate;
        std::string expected;
    };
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
        EXPECT_EQ(out.data().getElement(0)->getTag().getXTag(), DCM_SpecificCharacterSet) << c.name;
        for (const std::string& path : out.tagPaths()) {
            EXPECT_EQ(path.find("(0010,1002)"), std::string::npos) << c.name << ": " << path;
        }
    }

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
    ASSERT_GE(direct.size(), 15u);
    test::CtImageOptions options = smallImage();
    options.extend = [&direct](DcmItem& data) {
        DcmItem* nested = nullptr;
        ASSERT_TRUE(
            data.findOrCreateSequenceItem(DCM_PerformedProtocolCodeSequence, nested, -2).good());
        for (const ProfileRule* rule : direct) {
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
    EXPECT_GT(test::readAll(input).count("QBX"), qsizetype(2 * direct.size()) - 3);
}

// dciodvfy (dicom3tools) as a second opinion: a copy has no error its source did not have,
// apart from the Accession Number that carries the user ID beyond the 16 characters of SH.
std::set<std::string> validatorErrors(const QString& path) {
    QProcess validator;
    validator.setProcessChannelMode(QProcess::MergedChannels);
    validator.start(QStringLiteral("dciodvfy"), {path});
    if (!validator.waitForFinished(60000)) {
        ADD_FAILURE() << "dciodvfy did not run: " << validator.errorString().toStdString();
        return {};
    }
    std::set<std::string> errors;
    for (const QByteArray& line : validator.readAll().split('\n')) {
        if (line.startsWith("Error")) {
            errors.insert(line.trimmed().toStdString());
        }
    }
    return errors;
}

TEST_F(Anonymizer, ValidatorFindsNoNewErrorsInCopies) {
    kit.values.UserName = QStringLiteral("a.rather.long.user.id@example.org");
    test::CtImageOptions implicit = smallImage();
    implicit.implicitVr = true;
    test::CtImageOptions unDate = smallImage();
    unDate.studyDateAsUn = true;
    test::CtImageOptions invalidDate = smallImage();
    invalidDate.studyDate = QStringLiteral("1997.04.24");
    test::CtImageOptions noUids = smallImage();
    noUids.studyAndSeriesUids = false;
    test::CtImageOptions nestedIds = smallImage();
    nestedIds.otherPatientIdsNested = true;
    test::CtImageOptions unicode = smallImage();
    unicode.utf8 = true;
    const QStringList inputs = {
        source(QStringLiteral("plain.dcm"), smallImage()),
        source(QStringLiteral("implicit.dcm"), implicit),
        source(QStringLiteral("undate.dcm"), unDate),
        source(QStringLiteral("invalid.dcm"), invalidDate),
        source(QStringLiteral("nouids.dcm"), noUids),
        source(QStringLiteral("nested.dcm"), nestedIds),
        source(QStringLiteral("unicode.dcm"), unicode),
        test::writeStructuredReport(scratch(QStringLiteral("sr.dcm"))).path,
    };
    int errorsBefore = 0;
    int errorsAfter = 0;  // apart from the Accession Number's length
    for (const QString& input : inputs) {
        const QString copy = anonymize(input);
        ASSERT_FALSE(copy.isEmpty()) << input.toStdString();
        const std::set<std::string> before = validatorErrors(input);
        const std::set<std::string> after = validatorErrors(copy);
        errorsBefore += int(before.size());
        const auto isAccessionLength = [](const std::string& error) {
            return error.find("Accession Number") != std::string::npos &&
                   error.find("Length invalid") != std::string::npos;
        };
        const bool accessionTooLong = std::any_of(after.begin(), after.end(), isAccessionLength);
        for (const std::string& error : after) {
            // The validator sums up invalid values in one more line.
            const bool accessionLength =
                isAccessionLength(error) ||
                (accessionTooLong && error.find("invalid data values") != std::string::npos);
            EXPECT_TRUE(before.count(error) || accessionLength)
                << QFileInfo(input).fileName().toStdString() << ": new error " << error;
            errorsAfter += before.count(error) || !accessionLength ? 1 : 0;
        }
    }
    // The fixtures are not all clean (UN dates, an invalid date, missing UIDs): the copies
    // mend some of that and must add nothing.
    EXPECT_GT(errorsBefore, errorsAfter);
    RecordProperty("validator_errors_before", errorsBefore);
    RecordProperty("validator_errors_after", errorsAfter);
    RecordProperty("validator_files", int(inputs.size()));
}

// Every attribute of the confidentiality table with a sample value, at the top level and
// inside an item of a sequence the table does not name. Meta header and DICOMDIR groups have
// no place in a data set.
void fillEveryTableAttribute(DcmItem& data) {
    DcmItem* nested = nullptr;
    ASSERT_TRUE(
        data.findOrCreateSequenceItem(DCM_PerformedProtocolCodeSequence, nested, -2).good());
    for (const ProfileRule& rule : profileRules()) {
        if (rule.group <= 0x0004) {
            continue;
        }
        const quint16 group = rule.groupMask == 0xFFFF ? rule.group : quint16(rule.group + 2);
        const quint16 element = rule.elementMask == 0 ? 0x3000 : rule.element;
        const QString marker =
            QStringLiteral("QBX%1").arg(group * 65536u + element, 8, 16, QLatin1Char('0'));
        test::putSampleValue(data, group, element, marker);
        test::putSampleValue(*nested, group, element, marker);
    }
}

// A value to compare: absent, empty, or its text (a sequence spelled out item by item).
std::optional<std::string> fingerprint(DcmItem& item, const DcmTagKey& tag) {
    DcmElement* element = nullptr;
    if (item.findAndGetElement(tag, element).bad() || element == nullptr) {
        return std::nullopt;
    }
    if (element->ident() != EVR_SQ) {
        OFString value;
        element->getOFStringArray(value);
        return std::string(value.c_str());
    }
    auto* sequence = static_cast<DcmSequenceOfItems*>(element);
    std::string text;
    for (unsigned long i = 0; i < sequence->card(); ++i) {
        text += "[";
        DcmItem* child = sequence->getItem(i);
        for (unsigned long k = 0; k < child->card(); ++k) {
            const DcmTagKey inner = child->getElement(k)->getTag().getXTag();
            text += inner.toString().c_str() + ("=" + fingerprint(*child, inner).value_or(""));
        }
        text += "]";
    }
    return text;
}

// Under Basic every value of the table is gone, emptied or replaced unless a chosen option
// keeps it; what an option keeps stays exactly as it was, at every depth.
TEST_F(Anonymizer, BasicProfileLeavesNoOriginalValueButWhatItsOptionsKeep) {
    kit.settings.DeidentificationProfile = QStringLiteral("Basic");
    test::CtImageOptions options = smallImage();
    options.extend = fillEveryTableAttribute;
    const QString input = source(QStringLiteral("everything.dcm"), options);
    DicomFile original(input);
    ASSERT_TRUE(original.loaded());
    DcmItem* sourceNested = nullptr;
    ASSERT_TRUE(original.data()
                    .findAndGetSequenceItem(DCM_PerformedProtocolCodeSequence, sourceNested)
                    .good());

    struct Case {
        const char* options;
        quint16 kept;
        int minimumKept;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"RetainLongitudinalFullDates,RetainPatientCharacteristics",
         kOptionRetainLongitudinalFullDates | kOptionRetainPatientCharacteristics, 150},
        {"RetainUIDs,RetainDeviceIdentity,RetainInstitutionIdentity",
         kOptionRetainUIDs | kOptionRetainDeviceIdentity | kOptionRetainInstitutionIdentity, 100},
    };
    QString copy;
    for (const Case& c : cases) {
        kit.settings.DeidentificationOptions = QString::fromLatin1(c.options);
        copy = anonymize(input);
        ASSERT_FALSE(copy.isEmpty()) << kit.errorLog().toStdString();
        DicomFile out(copy);
        ASSERT_TRUE(out.loaded());
        DcmItem* copyNested = nullptr;
        ASSERT_TRUE(out.data()
                        .findAndGetSequenceItem(DCM_PerformedProtocolCodeSequence, copyNested)
                        .good());
        int checked = 0;
        int kept = 0;
        for (const ProfileRule& rule : profileRules()) {
            const quint16 group = rule.groupMask == 0xFFFF ? rule.group : quint16(rule.group + 2);
            const DcmTagKey tag(group, rule.elementMask == 0 ? 0x3000 : rule.element);
            for (const bool nested : {false, true}) {
                const std::optional<std::string> was =
                    fingerprint(nested ? *sourceNested : original.data(), tag);
                if (!was || was->empty()) {
                    continue;  // not in the fixture (meta header groups, attribute tags)
                }
                const std::optional<std::string> is =
                    fingerprint(nested ? *copyNested : out.data(), tag);
                const std::string where =
                    std::string(rule.name) + (nested ? " (nested), " : ", ") + c.options;
                if (rule.retainedBy & c.kept) {
                    // A kept sequence stays; its items still follow their own rows.
                    if (was->front() == '[') {
                        EXPECT_TRUE(is && !is->empty()) << where << " is kept by an option";
                    } else {
                        EXPECT_EQ(is, was) << where << " is kept by an option";
                    }
                    ++kept;
                } else {
                    EXPECT_TRUE(!is || is->empty() || *is != *was) << where << " holds " << *was;
                    ++checked;
                }
            }
        }
        EXPECT_GT(checked, 600) << c.options;
        EXPECT_GE(kept, c.minimumKept) << c.options;
        const bool datesKept = c.kept & kOptionRetainLongitudinalFullDates;
        EXPECT_EQ(out.text(DCM_StudyDate), datesKept ? original.text(DCM_StudyDate) : "");
        EXPECT_EQ(out.text(DCM_PatientBirthDate), "18991231");
        EXPECT_EQ(out.pixelBytes(), original.pixelBytes());
        // UIDs are replaced consistently: a reference to the source instance names the copy.
        const QString sourceUid = QString::fromStdString(original.text(DCM_SOPInstanceUID));
        const QString expectedUid = c.kept & kOptionRetainUIDs
                                        ? sourceUid
                                        : derivedUid(sourceUid, QStringLiteral("QBX00100010"));
        EXPECT_EQ(out.text(DCM_SOPInstanceUID), expectedUid.toStdString());
        EXPECT_EQ(QFileInfo(copy).completeBaseName(), expectedUid);
    }

    const QString viewerFolder = scratch(QStringLiteral("viewer"));
    test::StandInViewerFixture viewer(viewerFolder);
    ASSERT_TRUE(viewer.isReady());
    ASSERT_TRUE(viewer.start());
    QProcess send;
    send.setProcessChannelMode(QProcess::MergedChannels);
    send.start(QStringLiteral("storescu"),
               {QStringLiteral("-aec"), viewer.aeTitle(), QStringLiteral("127.0.0.1"),
                QString::number(viewer.port()), copy});
    ASSERT_TRUE(send.waitForFinished(60000));
    EXPECT_EQ(send.exitCode(), 0) << send.readAll().toStdString();
    const QStringList received = viewer.receivedImages();
    ASSERT_EQ(received.size(), 1) << viewer.logText().toStdString();
    DicomFile filed(received.front());
    ASSERT_TRUE(filed.loaded());
    EXPECT_EQ(filed.text(DCM_SOPInstanceUID), DicomFile(copy).text(DCM_SOPInstanceUID));
}

TEST_F(Anonymizer, AnUnknownProfileOrOptionRefusesRatherThanAnonymizingOtherwise) {
    struct Case {
        const char* profile;
        const char* options;
        const char* named;  // what the error line names
    };
    const Case cases[] = {
        {"Full", "", "DeidentificationProfile=Full"},
        {"Basic", "RetainLongitudinalFullDates,CleanDescriptors",
         "DeidentificationOptions=RetainLongitudinalFullDates,CleanDescriptors"},
    };
    for (const Case& c : cases) {
        kit.settings.DeidentificationProfile = QString::fromLatin1(c.profile);
        kit.settings.DeidentificationOptions = QString::fromLatin1(c.options);
        EXPECT_EQ(anonymize(source(QStringLiteral("p.dcm"), smallImage())), QString());
        ASSERT_FALSE(errorLines().isEmpty());
        EXPECT_TRUE(errorLines().back().contains(QString::fromLatin1(c.named)))
            << errorLines().back().toStdString();
        EXPECT_TRUE(tempFiles().isEmpty());
    }
    // Letter case does not matter for the known ones.
    kit.settings.DeidentificationProfile = QStringLiteral("basic");
    kit.settings.DeidentificationOptions = QStringLiteral("retainlongitudinalfulldates");
    EXPECT_FALSE(anonymize(source(QStringLiteral("p.dcm"), smallImage())).isEmpty());
}

TEST_F(Anonymizer, TheProfileSettingIsReadButNeverWritten) {
    kit.home.writeFile(QStringLiteral("Quillbox.ini"),
                       "[GENERAL]\r\nDeidentificationProfile=Basic\r\n"
                       "DeidentificationOptions=RetainUIDs\r\n");
    kit.store.load(kit.settings, kit.values);
    EXPECT_EQ(kit.settings.DeidentificationProfile, QStringLiteral("Basic"));
    EXPECT_EQ(kit.settings.DeidentificationOptions, QStringLiteral("RetainUIDs"));
    kit.home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\n");
    kit.store.save(kit.settings, kit.values);
    EXPECT_FALSE(
        test::readAll(kit.paths.file(QStringLiteral("Quillbox.ini"))).contains("Deidentification"));
}

TEST_F(Anonymizer, EmptiedAttributesExistEvenWhenTheSourceLackedThem) {
    test::CtImageOptions options = smallImage();
    options.staffAttributes = false;
    const QString input = source(QStringLiteral("bare.dcm"), options);
    ASSERT_FALSE(DicomFile(input).has(DCM_InstitutionName));
    DicomFile out(anonymize(input));
    ASSERT_TRUE(out.loaded());
    for (const AttributeRule& rule : attributeRules()) {
        const DcmTagKey tag(rule.group, rule.element);
        EXPECT_TRUE(out.has(tag)) << rule.name;
        if (rule.action == AttributeAction::Empty) {
            EXPECT_EQ(out.text(tag), "") << rule.name;
        }
    }
}

TEST_F(Anonymizer, AccessionNumberIsTheCurrentUserName) {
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
    EXPECT_EQ(bytes.indexOf("Secret"), -1);
    EXPECT_EQ(bytes.indexOf("HIDDEN"), -1);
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
    for (unsigned long i = 0; i < out.meta().card(); ++i) {
        const DcmTagKey tag = out.meta().getElement(i)->getTag().getXTag();
        EXPECT_TRUE(standardMeta.count(tag)) << tag.toString().c_str();
    }
    EXPECT_EQ(out.text(DCM_PatientName),
              ShortHash(QStringLiteral("M\u00fcller^J\u00fcrgen"), QStringLiteral("NAME"), 15)
                  .toStdString());
}

// Files the anonymizer must refuse: each gets the error-log line, the message and an empty
// result, the source stays as it was and nothing is left in Temp.
TEST_F(Anonymizer, RefusesWhatItCannotReadWithAReasonAndLeavesNothing) {
    const QString whole = source(QStringLiteral("whole.dcm"), smallImage());
    const QByteArray bytes = test::readAll(whole);
    const qsizetype metaEnd = bytes.indexOf(QByteArray("\x08\x00\x05\x00", 4));
    const qsizetype pixels = bytes.lastIndexOf(QByteArray("\xe0\x7f\x10\x00", 4));
    ASSERT_GT(metaEnd, 132);
    ASSERT_GT(pixels, metaEnd);

    struct Case {
        const char* name;
        QByteArray content;  // written as the input; none: the input does not exist
        const char* reason;
        bool exists = true;
    };
    const Case cases[] = {
        {"a text", "These are no images, just a note for the radiologist.\n", "not a DICOM file"},
        {"an empty file", "", "not a DICOM file"},
        {"cut inside the preamble", bytes.left(100), "not a DICOM file"},
        {"cut inside the meta header", bytes.left(metaEnd - 10), "ends inside"},
        {"cut inside an element header", bytes.left(metaEnd + 3), "ends inside"},
        {"cut inside a text value", bytes.left(metaEnd + 9), "ends inside"},
        {"cut in half", bytes.left(bytes.size() / 2), "ends inside"},
        {"cut inside the pixel data", bytes.left(pixels + 40), "ends inside element (7FE0,0010)"},
        {"one byte short", bytes.left(bytes.size() - 1), "ends inside element (7FE0,0010)"},
        {"missing", {}, "File not found", false},
    };
    kit.values.SilentOperation = true;
    for (const Case& c : cases) {
        const QString input = scratch(QStringLiteral("refused.dcm"));
        QFile::remove(input);
        if (c.exists) {
            QFile file(input);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.content);
        }
        const qsizetype linesBefore = errorLines().size();
        kit.ui.calls.clear();
        EXPECT_EQ(anonymize(input), QString()) << c.name;
        EXPECT_EQ(test::readAll(input), c.content) << c.name;
        ASSERT_EQ(kit.ui.calls.size(), 1u) << c.name;
        EXPECT_EQ(kit.ui.calls[0].text, QStringLiteral("Problem converting image to anonymous"));
        EXPECT_EQ(kit.ui.calls[0].title, QString());
        EXPECT_EQ(kit.ui.calls[0].buttons, MessageButtons::Ok);
        ASSERT_EQ(errorLines().size(), linesBefore + 1) << c.name;
        EXPECT_TRUE(errorLines().last().endsWith(QStringLiteral("\tAnonymizeImage")));
        EXPECT_TRUE(errorLines().last().contains(QString::fromLatin1(c.reason)))
            << c.name << ": " << errorLines().last().toStdString();
        EXPECT_TRUE(tempFiles().isEmpty()) << c.name;
    }
}

TEST_F(Anonymizer, RefusesSequencesNestedTooDeepInsteadOfCrashing) {
    struct Case {
        int depth;
        bool refused;
    };
    // 7,000 levels overflow the toolkit's recursive reader; the limit is far above any real
    // object and far below that.
    for (const Case c :
         {Case{7000, true}, Case{kMaxSequenceDepth + 1, true}, Case{kMaxSequenceDepth, false}}) {
        const QString input = scratch(QStringLiteral("deep%1.dcm").arg(c.depth));
        test::writeNestedSequences(input, c.depth);
        const QString copy = anonymize(input);
        EXPECT_EQ(copy.isEmpty(), c.refused) << c.depth;
        if (c.refused) {
            EXPECT_TRUE(errorLines().last().contains(QStringLiteral("nested deeper than 128")))
                << errorLines().last().toStdString();
        }
    }
}

// A small file system that fills up, mounted over the Temp folder for the test's life.
class FullDisk {
  public:
    explicit FullDisk(const QString& folder) : folder_(QFile::encodeName(folder)) {
        if (::geteuid() != 0) {
            reason_ = "mounting a small tmpfs needs root";
        } else if (::mount("tmpfs", folder_.constData(), "tmpfs", 0, "size=64k") != 0) {
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~FullDisk() {
        if (mounted_) {
            ::umount2(folder_.constData(), MNT_DETACH);
        }
    }
    bool mounted() const { return mounted_; }
    const std::string& reason() const { return reason_; }

  private:
    QByteArray folder_;
    bool mounted_ = false;
    std::string reason_;
};

TEST_F(Anonymizer, AFullDiskFailsTheCopyInsteadOfLeavingItShort) {
    const QString small = source(QStringLiteral("small.dcm"), smallImage());
    test::CtImageOptions large;
    large.rows = large.columns = 256;
    const QString big = source(QStringLiteral("big.dcm"), large);
    FullDisk disk(kit.paths.temp());
    if (!disk.mounted()) {
        GTEST_SKIP() << disk.reason();
    }
    // Fill what is left, so that even a copy smaller than the write buffers meets a full disk.
    {
        QFile filler(QDir(kit.paths.temp()).filePath(QStringLiteral("filler")));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    const QStringList filled = tempFiles();
    for (const QString& input : {small, big}) {
        EXPECT_EQ(anonymize(input), QString()) << input.toStdString();
        const QString line = errorLines().last();
        EXPECT_TRUE(line.contains(QStringLiteral("\t61\tDisk full: ")) &&
                    line.contains(QStringLiteral("No space left on device")))
            << line.toStdString();
        EXPECT_EQ(tempFiles(), filled) << "a partial copy was left";
    }
}

TEST_F(Anonymizer, ToolkitMessagesGoToTheDebugLogNotToTheTerminal) {
    kit.settings.Debug = 1;
    const QString input = scratch(QStringLiteral("meta.dcm"));
    test::writeIdentityInMetaHeader(input);

    // Standard error into a file for the length of the call.
    QTemporaryDir captureDir;
    const QByteArray captureFile = QFile::encodeName(captureDir.filePath(QStringLiteral("err")));
    const int capture = ::open(captureFile.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(capture, 0);
    const int savedError = ::dup(STDERR_FILENO);
    ::dup2(capture, STDERR_FILENO);
    const QString copy = anonymize(input);
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(capture);

    EXPECT_FALSE(copy.isEmpty());
    EXPECT_EQ(test::readAll(QString::fromLocal8Bit(captureFile)), QByteArray());
    const QString debugLog =
        QString::fromLatin1(test::readAll(kit.paths.file(QStringLiteral("Logs/Debug.log"))));
    EXPECT_TRUE(debugLog.contains(
        QStringLiteral("DICOM toolkit: DcmMetaInfo: Invalid Element (0010,0010)")))
        << debugLog.toStdString();
    // A library's lines are for the log, not for the person.
    EXPECT_FALSE(kit.traces.join(u'\n').contains(QStringLiteral("DICOM toolkit")));
}

TEST_F(Anonymizer, ManyFilesOnWorkersComeBackInOrderWithFailuresReportedInOrder) {
    QStringList sources;
    std::vector<bool> good;
    for (int i = 0; i < 6; ++i) {
        const bool isImage = i != 1 && i != 4;
        if (isImage) {
            test::CtImageOptions options = smallImage();
            options.pixelSeed = quint32(i + 1);
            sources << source(QStringLiteral("m%1.dcm").arg(i), options);
        } else {
            sources << scratch(QStringLiteral("missing%1.dcm").arg(i));
        }
        good.push_back(isImage);
    }
    SessionContext context = kit.context();
    const AnonymizeOptions options = anonymizeOptions(context);
    AnonymizeQueue queue(3);
    std::vector<size_t> tickets;
    for (const QString& input : sources) {
        tickets.push_back(queue.submit(input, options));
    }
    for (size_t i = 0; i < tickets.size(); ++i) {
        const QString copy = reportAnonymizeOutcome(context, queue.take(tickets[i], [] {}));
        if (!good[i]) {
            EXPECT_EQ(copy, QString()) << i;
            continue;
        }
        DicomFile result(copy);
        ASSERT_TRUE(result.loaded()) << i;
        // The copy belongs to its own source.
        EXPECT_EQ(result.text(DCM_InstanceNumber), std::to_string(i + 1)) << i;
    }
    ASSERT_EQ(kit.ui.messageTexts().size(), 2u);
    const QStringList lines = errorLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("missing1.dcm")));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("missing4.dcm")));
}

}  // namespace
}  // namespace quillbox
