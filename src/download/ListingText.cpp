#include "download/ListingText.h"

#include "core/SessionError.h"
#include "download/RemoteName.h"
#include "support/GeneralDate.h"

namespace quillbox {
namespace {
const QString kVisitGroup = QStringLiteral("LF");
const QString kNeverVisited = QStringLiteral("1900-01-01");
}  // namespace

FolderVisits::FolderVisits(QSettings& store, ListingClock& clock) : store_(store), clock_(clock) {}

QChar FolderVisits::visit(const QString& bareName, const QDateTime& folderTime) {
    const QString key = kVisitGroup + u'/' + bareName;
    const QString remembered = store_.value(key, kNeverVisited).toString();
    const std::optional<QDateTime> last = parseGeneralDate(remembered);
    if (!last) {
        throw SessionFailure(makeError(errors::kTypeMismatch));
    }
    const QString folderText = clock_.text(folderTime);
    // Compare what the text can hold (whole seconds), so an unchanged folder is never new.
    const std::optional<QDateTime> current = parseGeneralDate(folderText);
    const bool isNew = current && *last < *current;
    store_.setValue(key, folderText);
    store_.sync();
    return isNew ? u'1' : u'0';
}

QString ListingClock::text(const QDateTime& utc) {
    if (!utc.isValid()) {
        return formatGeneralDate(QDate(1899, 12, 30), QTime(0, 0));
    }
    const qint64 seconds = utc.toSecsSinceEpoch();
    const qint64 hour = seconds - seconds % 3600 - (seconds % 3600 < 0 ? 3600 : 0);
    auto known = offsetByHour_.constFind(hour);
    if (known == offsetByHour_.constEnd()) {
        known = offsetByHour_.insert(
            hour, QDateTime::fromSecsSinceEpoch(hour, Qt::UTC).toLocalTime().offsetFromUtc());
    }
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(seconds + known.value(), Qt::UTC);
    return formatGeneralDate(wall.date(), wall.time());
}

void appendListingEntries(QString& text, const std::vector<RemoteEntry>& entries,
                          FolderVisits& visits, ListingClock& clock,
                          const std::function<void(const QString&)>& rejected) {
    for (const RemoteEntry& entry : entries) {
        if (entry.name.isEmpty()) {
            continue;
        }
        if (!isListableName(entry.name)) {
            if (rejected) {
                rejected(entry.name);
            }
            continue;
        }
        text += entry.name;
        if (entry.isFolder) {
            text += u'/';
        }
        text += u'$' + clock.text(entry.modifiedUtc) + u'$' + QString::number(entry.size);
        if (entry.isFolder) {
            const QChar flag = visits.visit(entry.name, entry.modifiedUtc);
            text += u'$';
            text += flag;
            text += u'|';
        } else {
            text += QStringLiteral("$0|");
        }
    }
}

}  // namespace quillbox
