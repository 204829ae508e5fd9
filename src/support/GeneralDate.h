#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

namespace quillbox {

// The one general date format of the system: "yyyy-MM-dd HH:mm:ss" in local time, with the
// time left out when it is exactly midnight. Every place that writes or reads such a date
// goes through this pair.
QString formatGeneralDate(const QDateTime& localTime);
std::optional<QDateTime> parseGeneralDate(const QString& text);

}  // namespace quillbox
