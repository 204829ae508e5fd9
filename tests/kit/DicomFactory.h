#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>

class DcmItem;

namespace quillbox::test {

// What a CT-like test image carries. Defaults describe one patient with a Latin-1 name,
// physician and institution data, private groups 0009/0019/0029 at the top level and inside
// a sequence item, and a nested Other Patient IDs Sequence.
struct CtImageOptions {
    QString patientName = QStringLiteral("M\u00fcller^J\u00fcrgen");  // written as ISO_IR 100
    QString patientId = QStringLiteral("PAT-0001");
    // Empty optional: the attribute is absent. An empty or invalid text is written as is.
    std::optional<QString> birthDate = QStringLiteral("19650412");
    // Empty texts: the factory makes a new UID (2.25 form).
    QString studyInstanceUid;
    QString seriesInstanceUid;
    QString sopInstanceUid;
    std::optional<QString> studyDate = QStringLiteral("20240115");  // empty optional: absent
    // Study Date stored with the unknown type UN (its text as bytes), as some archives write.
    bool studyDateAsUn = false;
    QString studyTime = QStringLiteral("101530");
    // Off: no Study and no Series Instance UID at all.
    bool studyAndSeriesUids = true;
    QString accessionNumber = QStringLiteral("ACC123");
    bool privateAttributes = true;
    bool otherPatientIds = true;
    // The Other Patient IDs Sequence inside an item of the Referenced Patient Sequence
    // instead of at the top level.
    bool otherPatientIdsNested = false;
    // Institution, physician, operator and comment attributes; off leaves them all absent.
    bool staffAttributes = true;
    int rows = 512;
    int columns = 512;
    // Seeds the noise of the pixel data, so that images of one series differ.
    quint32 pixelSeed = 1;
    // Writes the data set in Implicit VR Little Endian instead of Explicit VR Little Endian.
    bool implicitVr = false;
    // Texts in UTF-8 with Specific Character Set ISO_IR 192 instead of Latin-1 (ISO_IR 100).
    bool utf8 = false;
    // Called with the data set just before it is written, for attributes of a test's own.
    std::function<void(DcmItem&)> extend;
};

// The identifiers an image was written with.
struct WrittenImage {
    QString path;
    QString studyInstanceUid;
    QString seriesInstanceUid;
    QString sopInstanceUid;
};

// Writes a CT Image Storage file with 16-bit pixel data at `path`. Throws std::runtime_error
// when the file cannot be written.
WrittenImage writeCtImage(const QString& path, const CtImageOptions& options = {});

// A new UID in the 2.25 form.
QString newTestUid();

// Puts a value built from `marker` under the tag into `item`, of the type the toolkit's
// dictionary gives the tag: the marker itself for texts (cut to 16 characters for the short
// types), a fixed date, time or number, a UID, the marker's bytes for binary types and for
// tags the dictionary does not know (as UN), one item holding a Person Name for a sequence.
// Returns false when it cannot (attribute tags).
bool putSampleValue(DcmItem& item, quint16 group, quint16 element, const QString& marker);

// A Basic Text SR document (structured report) with a Content Date and no Study Date.
WrittenImage writeStructuredReport(const QString& path);

// A small CT image followed by `depth` sequences nested in one another (undefined lengths,
// explicit little endian), written byte for byte: no toolkit could write or read it whole.
void writeNestedSequences(const QString& path, int depth);

// A small CT image whose meta header's group length is enlarged to take in a Patient's Name
// "Secret^Patient" and a private (0009,1010) "HIDDEN" placed right after it, and whose
// preamble holds the text "PREAMBLE Secret^Patient".
void writeIdentityInMetaHeader(const QString& path);

// What says whose an image is, to compare copies with their originals.
struct ImageIdentity {
    QString patientName;
    QString patientId;
    QString studyUid;
};

// The identities of DICOM files by SOP Instance UID; throws on a file that cannot be read.
std::map<QString, ImageIdentity> identitiesIn(const QStringList& files);

// The `*.dcm` files directly in `folder`, with their paths.
QStringList dcmFilesIn(const QString& folder);

}  // namespace quillbox::test
