#pragma once

#include <QString>
#include <QStringList>
#include <optional>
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
    QString refusal;  // for a person: why the file is not readable; empty when it is

    friend bool operator==(const DicomHeaderSummary&, const DicomHeaderSummary&) = default;
};

// Reads the header of one file, stopping before the pixel data. Texts in the file's own
// character set are turned into Unicode when the toolkit can. Safe on any thread.
DicomHeaderSummary readDicomHeader(const QString& path);

// The same summary read by the toolkit alone (after the structure check every reading passes),
// and read by walking the bytes alone: the latter answers only for files it reads exactly as
// the toolkit would (preamble, little endian, known types with their length forms, ascending
// tags, ASCII, Latin-1 or UTF-8 texts) and gives nothing for the others, which readDicomHeader
// then leaves to the toolkit. The walk alone does not check the structure.
DicomHeaderSummary readDicomHeaderWithToolkit(const QString& path);
std::optional<DicomHeaderSummary> readDicomHeaderQuickly(const QString& path);

// The headers of many files, shared among the machine's cores; in the order given.
std::vector<DicomHeaderSummary> readDicomHeaders(const QStringList& paths);

}  // namespace quillbox
