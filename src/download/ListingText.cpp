#include "download/ListingText.h"

#include "download/RemoteName.h"
#include "session/SessionError.h"
#include "support/GeneralDate.h"

namespace quillbox {
namespace {
const QString kVisitGroup = QStringLiteral("LF");
const QString kNeverVisited = QStringLiteral("1900-01-01");
}  // namespace

FolderVisits::FolderVisits(QSettings& store) : store_(store) {}

QChar FolderVisits::visit(const QString& bareName, const QDateTime& folderTime) {
    const QString key = kVisitGroup + u'/' + bareName;
    const QString remembered = store_.value(key, kNeverVisited).toString();
    const std::optional<QDateTime> last = parseGeneralDate(remembered);
    if (!last) {
        throw SessionFailure(makeError(errors::kTypeMismatch));
    }
    const QString folderText = listingTimeText(folderTime);
    // Compare what the text can hold (whole seconds), so an unchanged folder is never new.
    const std::optional<QDateTime> current = parseGeneralDate(folderText);
    const bool isNew = current && *last < *current;
    store_.setValue(key, folderText);
    store_.sync();
    return isNew ? u'1' : u'0';
}

QString listingTimeText(const QDateTime& utc) {
    if (!utc.isValid()) {
        return formatGeneralDate(QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    }
    return formatGeneralDate(utc.toLocalTime());
}

void appendListingEntries(QString& text, const std::vector<RemoteEntry>& entries,
                          FolderVisits& visits,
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
        text += u'$' + listingTimeText(entry.modifiedUtc) + u'$' + QString::number(entry.size);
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
