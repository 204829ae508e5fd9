#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <memory>
#include <set>

#include "kit/DicomFactory.h"
#include "kit/ScriptedInteraction.h"
#include "kit/TempHome.h"
#include "session/clsMain.h"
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
    std::string text(const DcmTagKey& tag) {
        OFString value;
        if (!data().tagExists(tag)) {
            return "<absent>";
        }
        data().findAndGetOFStringArray(tag, value);
        return value.c_str();
    }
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

    // Every tag at every depth, as "gggg,eeee" paths through the sequences.
    std::set<std::string> tagPaths() {
        std::set<std::string> paths;
        collect(data(), "", paths);
        return paths;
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

class Anonymizer : public ::testing::Test {
  protected:
    void SetUp() override {
        home.writeFile(QStringLiteral("Quillbox.ini"),
                       "[GENERAL]\r\nUser ID=sender@example.org\r\n");
        session = std::make_unique<clsMain>(ui, home.home());
    }

    QString source(const QString& name, const test::CtImageOptions& options = {}) {
        return test::writeCtImage(QDir(home.scratch()).filePath(name), options).path;
    }

    test::TempHome home;
    test::ScriptedInteraction ui;
    std::unique_ptr<clsMain> session;
};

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

TEST_F(Anonymizer, WritesTheTableValuesIntoACopyInTemp) {
    test::CtImageOptions options;
    options.studyInstanceUid = QStringLiteral("1.2.3");
    const QString input = source(QStringLiteral("ct.dcm"), options);
    const QByteArray before = test::readAll(input);

    const QString copy = session->AnonymizeImage(input);
    ASSERT_FALSE(copy.isEmpty()) << ui.messageTexts().size();
    EXPECT_EQ(test::readAll(input), before);  // the source is never modified
    EXPECT_TRUE(ui.calls.empty());

    DicomFile out(copy);
    ASSERT_TRUE(out.loaded());
    EXPECT_EQ(QFileInfo(copy).absoluteFilePath(),
              QDir(home.path(QStringLiteral("Temp")))
                  .filePath(QString::fromStdString(out.text(DCM_SOPInstanceUID)) +
                            QStringLiteral(".dcm")));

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
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(out.text(e.tag), e.value) << DcmTag(e.tag).getTagName();
    }

    // UIDs in valid form; the meta header names the new instance.
    for (const DcmTagKey& tag : {DCM_StudyInstanceUID, DCM_SeriesInstanceUID, DCM_SOPInstanceUID}) {
        expectValidUid(out.text(tag), DcmTag(tag).getTagName());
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    const QByteArray bytes = file.readAll();
    // (7FE0,0010) little endian; the last occurrence is the top-level pixel data.
    const qsizetype at = bytes.lastIndexOf(QByteArray("\xe0\x7f\x10\x00", 4));
    return at < 0 ? QByteArray() : bytes.mid(at);
}

TEST_F(Anonymizer, KeepsTransferSyntaxAndPixelDataByteForByte) {
    struct Case {
        const char* name;
        bool implicitVr;
        const char* compressor;  // a DCMTK tool that recompresses the source, or nullptr
    };
    const Case cases[] = {
        {"explicit little endian", false, nullptr},
        {"implicit little endian", true, nullptr},
        {"JPEG lossless (encapsulated)", false, "dcmcjpeg"},
        {"JPEG-LS lossless (encapsulated)", false, "dcmcjpls"},
    };
    for (const Case& c : cases) {
        test::CtImageOptions options;
        options.implicitVr = c.implicitVr;
        options.rows = 64;
        options.columns = 48;
        QString input = source(QStringLiteral("ts.dcm"), options);
        if (c.compressor != nullptr) {
            const QString compressed = QDir(home.scratch()).filePath(QStringLiteral("tsc.dcm"));
            QProcess tool;
            tool.start(QString::fromLatin1(c.compressor), {input, compressed});
            ASSERT_TRUE(tool.waitForFinished(60000)) << c.name;
            ASSERT_EQ(tool.exitCode(), 0) << c.name;
            input = compressed;
        }
        DicomFile original(input);
        ASSERT_TRUE(original.loaded()) << c.name;
        const QString copy = session->AnonymizeImage(input);
        DicomFile out(copy);
        ASSERT_TRUE(out.loaded()) << c.name;
        EXPECT_EQ(out.transferSyntax(), original.transferSyntax()) << c.name;
        EXPECT_EQ(out.metaText(DCM_TransferSyntaxUID), original.metaText(DCM_TransferSyntaxUID))
            << c.name;
        const QByteArray pixels = storedPixelData(input);
        EXPECT_GT(pixels.size(), 100) << c.name;
        EXPECT_EQ(storedPixelData(copy), pixels) << c.name;
    }
}

TEST_F(Anonymizer, DerivedIdentifiersFollowStudyAndPatient) {
    test::CtImageOptions first;
    first.studyInstanceUid = QStringLiteral("1.2.840.99.1");
    first.seriesInstanceUid = QStringLiteral("1.2.840.99.1.1");
    test::CtImageOptions otherPatient = first;
    otherPatient.patientName = QStringLiteral("Other^Person");
    test::CtImageOptions sameStudyNextImage = first;
    sameStudyNextImage.pixelSeed = 2;

    const QString input = source(QStringLiteral("a.dcm"), first);
    DicomFile once(session->AnonymizeImage(input));
    DicomFile twice(session->AnonymizeImage(input));
    DicomFile sibling(session->AnonymizeImage(source(QStringLiteral("b.dcm"), sameStudyNextImage)));
    DicomFile stranger(session->AnonymizeImage(source(QStringLiteral("c.dcm"), otherPatient)));
    ASSERT_TRUE(once.loaded() && twice.loaded() && sibling.loaded() && stranger.loaded());

    EXPECT_NE(once.text(DCM_SOPInstanceUID), twice.text(DCM_SOPInstanceUID));
    for (const DcmTagKey& tag :
         {DCM_StudyInstanceUID, DCM_SeriesInstanceUID, DCM_PatientName, DCM_PatientID}) {
        EXPECT_EQ(once.text(tag), twice.text(tag)) << DcmTag(tag).getTagName();
        EXPECT_EQ(once.text(tag), sibling.text(tag)) << DcmTag(tag).getTagName();
    }
    EXPECT_NE(once.text(DCM_StudyInstanceUID), stranger.text(DCM_StudyInstanceUID));
    EXPECT_NE(once.text(DCM_SeriesInstanceUID), stranger.text(DCM_SeriesInstanceUID));
    EXPECT_NE(once.text(DCM_PatientName), stranger.text(DCM_PatientName));
    EXPECT_EQ(QDir(home.path(QStringLiteral("Temp"))).entryList(QDir::Files).size(), 4);
}

TEST_F(Anonymizer, ThePatientHashesAlikeInEveryCharacterSet) {
    test::CtImageOptions latin;
    latin.rows = latin.columns = 8;
    latin.studyInstanceUid = QStringLiteral("1.2.3");
    test::CtImageOptions unicode = latin;
    unicode.utf8 = true;
    DicomFile fromLatin(session->AnonymizeImage(source(QStringLiteral("latin.dcm"), latin)));
    DicomFile fromUnicode(session->AnonymizeImage(source(QStringLiteral("utf8.dcm"), unicode)));
    ASSERT_TRUE(fromLatin.loaded() && fromUnicode.loaded());
    EXPECT_EQ(fromUnicode.text(DCM_SpecificCharacterSet), "ISO_IR 192");
    EXPECT_EQ(fromUnicode.text(DCM_PatientName), "73F57FA619475A5");
    EXPECT_EQ(fromUnicode.text(DCM_StudyInstanceUID), fromLatin.text(DCM_StudyInstanceUID));
    // Text written into the copy follows its character set.
    session->setUserName(QStringLiteral("j\u00fcrgen@example.org"));
    DicomFile accession(session->AnonymizeImage(source(QStringLiteral("acc.dcm"), latin)));
    EXPECT_EQ(accession.text(DCM_AccessionNumber), "j\xfcrgen@example.org");
}

TEST_F(Anonymizer, LegacySettingKeepsTheOldHexUidForm) {
    home.writeFile(QStringLiteral("Quillbox.ini"), "[GENERAL]\r\nLegacyHexUIDs=True\r\n");
    session = std::make_unique<clsMain>(ui, home.home());
    ASSERT_TRUE(session->settings().LegacyHexUIDs);
    test::CtImageOptions options;
    options.studyInstanceUid = QStringLiteral("1.2.3");
    DicomFile out(session->AnonymizeImage(source(QStringLiteral("hex.dcm"), options)));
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
        test::CtImageOptions options;
        options.birthDate = c.birthDate;
        options.rows = options.columns = 8;
        DicomFile out(session->AnonymizeImage(source(QStringLiteral("bd.dcm"), options)));
        ASSERT_TRUE(out.loaded());
        EXPECT_EQ(out.text(DCM_PatientBirthDate), c.expected)
            << (c.birthDate ? c.birthDate->toStdString() : "<absent>");
    }
}

TEST_F(Anonymizer, DropsPrivateAttributesAtEveryDepthAndNothingElse) {
    const QString input = source(QStringLiteral("private.dcm"));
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

    DicomFile out(session->AnonymizeImage(input));
    ASSERT_TRUE(out.loaded());
    const std::set<std::string> after = out.tagPaths();
    for (const std::string& path : after) {
        EXPECT_FALSE(isPrivatePath(path)) << path;
    }
    for (const std::string& path : before) {
        if (!isPrivatePath(path)) {
            EXPECT_TRUE(after.count(path)) << "even-group attribute removed: " << path;
        }
    }
    // The nested Other Patient IDs stay: only the table's top-level attributes change.
    EXPECT_EQ(out.text(DCM_OtherPatientIDsSequence), original.text(DCM_OtherPatientIDsSequence));
}

TEST_F(Anonymizer, EmptiedAttributesExistEvenWhenTheSourceLackedThem) {
    test::CtImageOptions options;
    options.staffAttributes = false;
    options.rows = options.columns = 8;
    DicomFile original(source(QStringLiteral("bare.dcm"), options));
    ASSERT_FALSE(original.has(DCM_InstitutionName));
    DicomFile out(session->AnonymizeImage(source(QStringLiteral("bare.dcm"), options)));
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
    session->setUserName(QStringLiteral("changed.at@login.example"));
    test::CtImageOptions options;
    options.rows = options.columns = 8;
    DicomFile out(session->AnonymizeImage(source(QStringLiteral("acc.dcm"), options)));
    ASSERT_TRUE(out.loaded());
    EXPECT_EQ(out.text(DCM_AccessionNumber), "changed.at@login.example");
}

TEST_F(Anonymizer, UnreadableInputIsLoggedShownAndAnswersEmpty) {
    const QString text = QDir(home.scratch()).filePath(QStringLiteral("notes.txt"));
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("These are no images, just a note for the radiologist.\n");
    file.close();
    const QString truncated = QDir(home.scratch()).filePath(QStringLiteral("cut.dcm"));
    {
        test::CtImageOptions options;
        options.rows = options.columns = 32;
        const QByteArray whole = test::readAll(source(QStringLiteral("whole.dcm"), options));
        QFile cut(truncated);
        ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
        cut.write(whole.left(whole.size() / 2));
    }
    const QString missing = QDir(home.scratch()).filePath(QStringLiteral("missing.dcm"));

    session->setSilentOperation(true);
    int expectedLines = 0;
    for (const QString& input : {text, truncated, missing}) {
        const QByteArray before = test::readAll(input);
        ui.calls.clear();
        EXPECT_EQ(session->AnonymizeImage(input), QString()) << input.toStdString();
        EXPECT_EQ(test::readAll(input), before);
        ASSERT_EQ(ui.calls.size(), 1u) << input.toStdString();
        EXPECT_EQ(ui.calls[0].text, QStringLiteral("Problem converting image to anonymous"));
        EXPECT_EQ(ui.calls[0].title, QString());
        EXPECT_EQ(ui.calls[0].buttons, MessageButtons::Ok);
        ++expectedLines;
        const QStringList lines =
            QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))))
                .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), expectedLines);
        EXPECT_TRUE(lines.last().endsWith(QStringLiteral("\tAnonymizeImage")))
            << lines.last().toStdString();
    }
    // Nothing half-written is left behind.
    EXPECT_TRUE(QDir(home.path(QStringLiteral("Temp"))).entryList(QDir::Files).isEmpty());
}

TEST_F(Anonymizer, ManyFilesOnWorkersComeBackInOrderWithFailuresReportedInOrder) {
    QStringList sources;
    std::vector<bool> good;
    for (int i = 0; i < 6; ++i) {
        const bool isImage = i != 1 && i != 4;
        if (isImage) {
            test::CtImageOptions options;
            options.rows = options.columns = 16;
            options.pixelSeed = quint32(i + 1);
            sources << source(QStringLiteral("m%1.dcm").arg(i), options);
        } else {
            sources << QDir(home.scratch()).filePath(QStringLiteral("missing%1.dcm").arg(i));
        }
        good.push_back(isImage);
    }
    const QStringList copies = session->AnonymizeImages(sources);
    ASSERT_EQ(copies.size(), sources.size());
    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (!good[size_t(i)]) {
            EXPECT_EQ(copies.at(i), QString()) << i;
            continue;
        }
        DicomFile copy(copies.at(i));
        ASSERT_TRUE(copy.loaded()) << i;
        // The copy belongs to its own source.
        EXPECT_EQ(copy.text(DCM_InstanceNumber), std::to_string(i + 1)) << i;
    }
    ASSERT_EQ(ui.messageTexts().size(), 2u);
    const QStringList lines =
        QString::fromLatin1(test::readAll(home.path(QStringLiteral("Logs/Error.log"))))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("missing1.dcm")));
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("missing4.dcm")));
}

}  // namespace
}  // namespace quillbox
