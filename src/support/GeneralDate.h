#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace quillbox {

// The one general date format of the system: "yyyy-MM-dd HH:mm:ss" in local time, with the
// time left out when it is exactly midnight. Every place that writes or reads such a date
// goes through this pair.
QString formatGeneralDate(const QDateTime& localTime);
// The same text for a local wall-clock date and time that were already worked out (no time
// zone conversion: for callers that convert many times at once).
QString formatGeneralDate(const QDate& localDate, const QTime& localTime);
std::optional<QDateTime> parseGeneralDate(const QString& text);

}  // namespace quillbox
