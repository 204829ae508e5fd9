#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace quillbox {

// What the free file tree shows of an image: read from its header, never its pixel data.
struct DicomHeaderSummary {
    QString path;
    bool readable = false;  // false: not readable as DICOM; the file is shown on its own
    QString patientName;    // as stored, "^" between the name's parts
    QString patientId;
    QString studyUid;
    QString studyDate;  // YYYYMMDD as stored
    QString studyDescription;
    QString seriesUid;
    QString seriesNumber;
    QString seriesDescription;
    QString modality;
};

// Reads the header of one file, stopping before the pixel data. Texts in the file's own
// character set are turned into Unicode when the toolkit can. Safe on any thread.
DicomHeaderSummary readDicomHeader(const QString& path);

// The headers of many files, shared among the machine's cores; in the order given.
std::vector<DicomHeaderSummary> readDicomHeaders(const QStringList& paths);

}  // namespace quillbox
