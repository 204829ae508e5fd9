/*
 * Writes and reads the system's one date text. Both formatters drop the time when it is exactly
 * midnight; for example, 14:05:09 gives "date 14:05:09", while 00:00:00 gives only the date. The
 * parser first tries the full form, then the date-only form at midnight, and takes the result as
 * system local time.
 */
#include "support/GeneralDate.h"

#include <QTimeZone>

namespace quillbox {
namespace {
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
}  // namespace

QString formatGeneralDate(const QDateTime& localTime) {
    const QDateTime local = localTime.toLocalTime();
    // The comparison includes seconds and milliseconds, so a time of 00:00:01 keeps its time part.
    if (local.time() == QTime(0, 0)) {
        return local.date().toString(kDateFormat);
    }
    return local.toString(kDateTimeFormat);
}

QString formatGeneralDate(const QDate& localDate, const QTime& localTime) {
    if (localTime == QTime(0, 0)) {
        return localDate.toString(kDateFormat);
    }
    return localDate.toString(kDateFormat) + u' ' + localTime.toString(QStringLiteral("HH:mm:ss"));
}

std::optional<QDateTime> parseGeneralDate(const QString& text) {
    const QString trimmed = text.trimmed();
    // Parsing is exact to the format; only the surrounding blanks have already been trimmed.
    QDateTime parsed = QDateTime::fromString(trimmed, kDateTimeFormat);
    if (!parsed.isValid()) {
        const QDate date = QDate::fromString(trimmed, kDateFormat);
        if (!date.isValid()) {
            return std::nullopt;
        }
        parsed = QDateTime(date, QTime(0, 0));
    }
    // The wall-clock fields are kept and marked as local, so formatting the result gives back the
    // same text.
    parsed.setTimeZone(QTimeZone::systemTimeZone());
    return parsed;
}

}  // namespace quillbox
