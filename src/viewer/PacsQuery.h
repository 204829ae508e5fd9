#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "viewer/PacsNode.h"

namespace quillbox {

// What a person looks for. Empty fields match everything; the patient name may hold the
// wildcards * and ?; dates are YYYYMMDD, either end of the range may be left open.
struct StudyQuery {
    QString patientName;
    QString patientId;
    QString accessionNumber;
    QString dateFrom;
    QString dateTo;
    QString modality;
};

// Why `query` cannot go to a PACS, in words (a date that is no date, a backslash, which
// DICOM reads as a list of values); nullopt when it can.
std::optional<QString> studyQueryProblem(const StudyQuery& query);

// "20240101-20241231", "20240101-", "-20241231" or "20240101" as a range; nullopt when the
// text is none of these.
std::optional<std::pair<QString, QString>> parseDateRange(const QString& text);

struct StudyMatch {
    QString studyUid;
    QString patientName;
    QString patientId;
    QString studyDate;
    QString accessionNumber;
    QString modalities;  // as the PACS lists them, "CT\MR"
    QString description;
    int imageCount = -1;  // -1: the PACS did not say
};

struct SeriesMatch {
    QString seriesUid;
    QString modality;
    QString seriesNumber;
    QString description;
    int imageCount = -1;
};

// C-FIND at study level, in the PACS's order. Runs beside the caller as runBesideCaller
// does; a cancel sends C-CANCEL and leaves with the caller's exception. Throws SessionFailure
// when the PACS cannot be reached, refuses the association or answers with a failure.
std::vector<StudyMatch> findStudies(const PacsNode& node, const StudyQuery& query,
                                    const std::function<void()>& whileWaiting);

// C-FIND at series level within one study.
std::vector<SeriesMatch> findSeries(const PacsNode& node, const QString& studyUid,
                                    const std::function<void()>& whileWaiting);

}  // namespace quillbox
