/*
 * Parses a FilesToGet text into the download list: fillDownloadList checks and fills one record
 * per entry, and assignFilesToGet stores the raw text first, then runs the fill as a reported
 * operation, so a bad entry is logged and gives false.
 */
#include "download/DownloadList.h"

#include "core/OperationBoundary.h"
#include "support/GeneralDate.h"

namespace quillbox {

std::optional<SessionError> fillDownloadList(DownloadList& list, const QString& filesToGet) {
    if (filesToGet.isEmpty()) {
        return makeError(errors::kSubscriptOutOfRange);
    }
    const QStringList entries = filesToGet.split(u'|');
    // Every record is reset before parsing, so those after a bad entry stay default; filled is set
    // even when parsing then fails.
    list.records.assign(static_cast<size_t>(entries.size()), DownloadRecord{});
    list.filled = true;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QStringList fields = entries.at(i).split(u'$');
        // Three fields are the minimum; any beyond the third are ignored.
        if (fields.size() < 3) {
            return makeError(errors::kSubscriptOutOfRange, entries.at(i));
        }
        DownloadRecord& record = list.records[static_cast<size_t>(i)];
        record.path = fields.at(0);
        const std::optional<QDateTime> date = parseGeneralDate(fields.at(1));
        if (!date) {
            return makeError(errors::kTypeMismatch, fields.at(1));
        }
        record.date = *date;
        bool ok = false;
        // Spaces around the size are allowed; "-1" fails.
        const qint64 size = fields.at(2).trimmed().toLongLong(&ok);
        if (!ok || size < 0) {
            return makeError(errors::kTypeMismatch, fields.at(2));
        }
        record.size = size;
    }
    return std::nullopt;
}

bool assignFilesToGet(SessionContext context, DownloadList& list, const QString& filesToGet) {
    context.values.FilesToGet = filesToGet;
    return !runReportedOperation(
        context, QStringLiteral("FilesToGet"), FailureReport::errorLogOnly(), [&] {
            if (const std::optional<SessionError> error = fillDownloadList(list, filesToGet)) {
                throw SessionFailure(*error);
            }
        });
}

}  // namespace quillbox
