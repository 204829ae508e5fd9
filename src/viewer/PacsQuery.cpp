/*
 * Builds C-FIND identifiers for study and series searches and sends them through a FindScu on a
 * worker thread by way of runBesideCaller. Each matching answer becomes a StudyMatch or
 * SeriesMatch with UTF-8 text. Query values are checked first, so a bad date or a backslash ends
 * in SessionFailure before any association is opened. A count the PACS leaves blank or unreadable
 * becomes -1.
 */
#include "viewer/PacsQuery.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <QDate>
#include <QRegularExpression>

#include "core/SessionError.h"
#include "viewer/PacsScu.h"

namespace quillbox {
namespace {

const char* const kFindModel = UID_FINDStudyRootQueryRetrieveInformationModel;

// Gives cancelIfAsked a turn on every C-FIND answer before the base handling, so a long list of
// matches can be broken off between answers.
class FindScu : public PacsScu {
  public:
    using PacsScu::PacsScu;

  protected:
    OFCondition handleFINDResponse(const T_ASC_PresentationContextID context, QRResponse* response,
                                   OFBool& waitForNextResponse) override {
        cancelIfAsked(context);
        return PacsScu::handleFINDResponse(context, response, waitForNextResponse);
    }
};

bool isDate(const QString& text) {
    // Both length and calendar are checked: "20240230" has eight digits but is refused.
    return text.size() == 8 && QDate::fromString(text, QStringLiteral("yyyyMMdd")).isValid();
}

bool isAscii(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

void putText(DcmDataset& keys, const DcmTagKey& tag, const QString& value) {
    // An empty value inserts an empty element, which in a C-FIND identifier asks for that
    // attribute without narrowing the match.
    keys.putAndInsertOFStringArray(tag, value.toUtf8().constData());
}

QString textOf(DcmDataset& data, const DcmTagKey& tag) {
    OFString value;
    data.findAndGetOFStringArray(tag, value);
    // The array form keeps several values joined by backslashes, as in "CT\MR".
    return QString::fromUtf8(value.c_str()).trimmed();
}

int countOf(DcmDataset& data, const DcmTagKey& tag) {
    bool ok = false;
    const int count = textOf(data, tag).toInt(&ok);
    // e.g. "12" gives 12; "" or "many" gives -1, the value for a count the PACS did not state.
    return ok ? count : -1;
}

// The answers of one C-FIND: each matching data set in UTF-8, in the PACS's order. Throws
// for anything but a final success.
template <class Match>
std::vector<Match> runFind(const PacsNode& node, DcmDataset& keys,
                           const std::function<Match(DcmDataset&)>& read,
                           const std::function<void()>& whileWaiting) {
    std::vector<Match> matches;
    std::atomic<bool> stop{false};
    runBesideCaller(
        [&] {
            // The SCU exists only inside the worker lambda, so the association is opened and
            // closed on that thread.
            FindScu scu(node, stop);
            scu.proposeModel(kFindModel);
            scu.open();
            const T_ASC_PresentationContextID context = scu.contextOf(kFindModel);
            // Context 0 means no presentation context was accepted for the find model, and the
            // search is reported as failed through check.
            if (context == 0) {
                scu.check(makeOFCondition(OFM_dcmnet, 1, OF_error, "C-FIND is not offered"),
                          QStringLiteral("a search"));
            }
            OFList<QRResponse*> responses;
            const OFCondition sent = scu.sendFINDRequest(context, &keys, &responses);
            // Because it starts at a non-zero value, an empty answer list does not count as a
            // final success.
            Uint16 finalStatus = 0xC000;
            for (QRResponse* response : responses) {
                // Only answers of the two accepted statuses that carry a data set become matches;
                // each answer's status overwrites finalStatus, so the last one is judged.
                if (response->m_dataset != nullptr &&
                    (response->m_status == 0xFF00 || response->m_status == 0xFF01)) {
                    response->m_dataset->convertToUTF8();
                    matches.push_back(read(*response->m_dataset));
                }
                finalStatus = response->m_status;
                delete response;
            }
            scu.check(sent, QStringLiteral("a search"));
            // After a cancel no status is judged; runBesideCaller passes on the caller's exception
            // instead.
            if (scu.stopAsked()) {
                return;
            }
            if (finalStatus != 0x0000) {
                throw SessionFailure(
                    libraryError(ErrorOrigin::Dicom, finalStatus,
                                 QStringLiteral("the PACS ") + node.pacs.text() +
                                     QStringLiteral(" answered the search with status ") +
                                     dimseStatusText(finalStatus)));
            }
            scu.finish();
        },
        whileWaiting, stop);
    // matches is written only by the worker and read here after runBesideCaller has joined it.
    return matches;
}

}  // namespace

std::optional<std::pair<QString, QString>> parseDateRange(const QString& text) {
    const QString trimmed = text.trimmed();
    // Only the first dash splits: "20240101-20241231" gives both ends, "-20241231" gives ("",
    // "20241231"), and "20240101" gives the same date at both ends.
    const qsizetype dash = trimmed.indexOf(u'-');
    const QString from = dash < 0 ? trimmed : trimmed.left(dash);
    const QString to = dash < 0 ? trimmed : trimmed.mid(dash + 1);
    // A lone "-" leaves both ends empty and is refused; a second dash leaves "to" holding a dash,
    // so isDate fails.
    if ((from.isEmpty() && to.isEmpty()) || (!from.isEmpty() && !isDate(from)) ||
        (!to.isEmpty() && !isDate(to))) {
        return std::nullopt;
    }
    return std::make_pair(from, to);
}

std::optional<QString> studyQueryProblem(const StudyQuery& query) {
    for (const QString* value :
         {&query.patientName, &query.patientId, &query.accessionNumber, &query.modality}) {
        if (value->contains(u'\\')) {
            return QStringLiteral("\"") + *value +
                   QStringLiteral("\" holds a backslash, which a search cannot take");
        }
        if (std::any_of(value->begin(), value->end(), [](QChar c) { return c.unicode() < 0x20; })) {
            return QStringLiteral("a search value holds control characters");
        }
    }
    for (const QString* date : {&query.dateFrom, &query.dateTo}) {
        if (!date->isEmpty() && !isDate(*date)) {
            return QStringLiteral("\"") + *date +
                   QStringLiteral("\" is no date of the form YYYYMMDD");
        }
    }
    // YYYYMMDD texts compare as strings in calendar order, so the plain comparison orders the
    // dates.
    if (!query.dateFrom.isEmpty() && !query.dateTo.isEmpty() && query.dateFrom > query.dateTo) {
        return QStringLiteral("the date range ends before it begins");
    }
    return std::nullopt;
}

std::vector<StudyMatch> findStudies(const PacsNode& node, const StudyQuery& query,
                                    const std::function<void()>& whileWaiting) {
    if (const std::optional<QString> problem = studyQueryProblem(query)) {
        throw SessionFailure(errorWithText(
            errors::kInvalidProcedureCall,
            errorDetail(QT_TRANSLATE_NOOP("SessionError", "search: %1"), {*problem})));
    }
    DcmDataset keys;
    keys.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    // A non-ASCII patient name makes the identifier declare ISO_IR 192 for the UTF-8 bytes that
    // putText writes.
    if (!isAscii(query.patientName)) {
        keys.putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    }
    putText(keys, DCM_PatientName, query.patientName);
    putText(keys, DCM_PatientID, query.patientId);
    putText(keys, DCM_AccessionNumber, query.accessionNumber);
    const bool anyDate = !query.dateFrom.isEmpty() || !query.dateTo.isEmpty();
    // Equal ends give one date. Otherwise a range with a possibly open end is built, e.g. from
    // "20240101" and an empty end gives "20240101-". With both ends empty, anyDate sends an empty
    // key.
    const QString range =
        query.dateFrom == query.dateTo ? query.dateFrom : query.dateFrom + u'-' + query.dateTo;
    putText(keys, DCM_StudyDate, anyDate ? range : QString());
    putText(keys, DCM_ModalitiesInStudy, query.modality);
    // Empty return keys ask the PACS to fill these attributes into each answer.
    for (const DcmTagKey& wanted :
         {DCM_StudyInstanceUID, DCM_StudyDescription, DCM_NumberOfStudyRelatedInstances}) {
        keys.insertEmptyElement(wanted);
    }
    const std::function<StudyMatch(DcmDataset&)> read = [](DcmDataset& data) {
        return StudyMatch{
            textOf(data, DCM_StudyInstanceUID), textOf(data, DCM_PatientName),
            textOf(data, DCM_PatientID),        textOf(data, DCM_StudyDate),
            textOf(data, DCM_AccessionNumber),  textOf(data, DCM_ModalitiesInStudy),
            textOf(data, DCM_StudyDescription), countOf(data, DCM_NumberOfStudyRelatedInstances)};
    };
    return runFind(node, keys, read, whileWaiting);
}

std::vector<SeriesMatch> findSeries(const PacsNode& node, const QString& studyUid,
                                    const std::function<void()>& whileWaiting) {
    requireStudyUid(studyUid);
    DcmDataset keys;
    keys.putAndInsertString(DCM_QueryRetrieveLevel, "SERIES");
    putText(keys, DCM_StudyInstanceUID, studyUid);
    for (const DcmTagKey& wanted : {DCM_SeriesInstanceUID, DCM_Modality, DCM_SeriesNumber,
                                    DCM_SeriesDescription, DCM_NumberOfSeriesRelatedInstances}) {
        keys.insertEmptyElement(wanted);
    }
    const std::function<SeriesMatch(DcmDataset&)> read = [](DcmDataset& data) {
        return SeriesMatch{textOf(data, DCM_SeriesInstanceUID), textOf(data, DCM_Modality),
                           textOf(data, DCM_SeriesNumber), textOf(data, DCM_SeriesDescription),
                           countOf(data, DCM_NumberOfSeriesRelatedInstances)};
    };
    return runFind(node, keys, read, whileWaiting);
}

}  // namespace quillbox
