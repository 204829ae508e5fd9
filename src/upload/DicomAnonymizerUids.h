#pragma once

#include <QByteArray>
#include <QString>

namespace quillbox {

// MD5 of value followed by salt (Windows-1252 bytes), upper-case hexadecimal, cut to `length`
// characters: the same input gives the same text on every station.
QString ShortHash(const QString& value, const QString& salt, int length);

// "2.25." followed by the decimal value of a 16-byte UUID.
QString uidFromUuidBytes(const QByteArray& uuid);
// A name-based (version 3) UUID UID over MD5(oldUid followed by patientName): stable for one
// study (or series) of one patient, different for another patient.
QString derivedUid(const QString& oldUid, const QString& patientName);
// A random (version 4) UUID UID: new for every call.
QString newInstanceUid();

// The new Study and Series Instance UIDs of one copy.
struct StudyAndSeriesUids {
    QString study;
    QString series;
};

// Derives both from the source's UIDs and Patient's Name; `hexForm` gives the 20-character
// hexadecimal form instead of "2.25." UIDs. They never coincide: a source that lacks its
// Series Instance UID, or has the study's in its place, gets the series derived from a
// variant of that text which no UID can spell, so an existing series UID keeps the value it
// always had.
StudyAndSeriesUids deriveStudyAndSeriesUids(const QString& studyUid, const QString& seriesUid,
                                            const QString& patientName, bool hexForm);

}  // namespace quillbox
