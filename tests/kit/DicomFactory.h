#pragma once

#include <QString>
#include <optional>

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
    QString studyDate = QStringLiteral("20240115");
    QString studyTime = QStringLiteral("101530");
    QString accessionNumber = QStringLiteral("ACC123");
    bool privateAttributes = true;
    bool otherPatientIds = true;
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

}  // namespace quillbox::test
