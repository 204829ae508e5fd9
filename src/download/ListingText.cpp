#include "download/ListingText.h"

#include <QCryptographicHash>
#include <algorithm>

#include "core/SessionError.h"
#include "download/RemoteName.h"
#include "support/GeneralDate.h"

namespace quillbox {
namespace {

const QString kVisitGroup = QStringLiteral("LF");
const QString kNeverVisited = QStringLiteral("1900-01-01");

// The key a folder is remembered under: its bare name, or for a name too long to keep, a
// digest of it, which still knows the folder again without the store growing with the names.
QString visitKey(const QString& bareName) {
    if (bareName.size() <= kLongestRememberedName) {
        return bareName;
    }
    return u'~' +
           QString::fromLatin1(
               QCryptographicHash::hash(bareName.toUtf8(), QCryptographicHash::Sha256).toHex());
}

}  // namespace

FolderVisits::FolderVisits(QSettings& store, ListingClock& clock) : store_(store), clock_(clock) {}

QChar FolderVisits::visit(const QString& bareName, const QDateTime& folderTime) {
    const QString key = visitKey(bareName);
    const QString path = kVisitGroup + u'/' + key;
    const QString remembered = store_.value(path, kNeverVisited).toString();
    const std::optional<QDateTime> last = parseGeneralDate(remembered);
    if (!last) {
        throw SessionFailure(makeError(errors::kTypeMismatch));
    }
    const QString folderText = clock_.text(folderTime);
    // Compare what the text can hold (whole seconds), so an unchanged folder is never new.
    const std::optional<QDateTime> current = parseGeneralDate(folderText);
    const bool isNew = current && *last < *current;
    // QSettings keeps the value for later visits; only sync() writes the file.
    if (folderText != remembered) {
        store_.setValue(path, folderText);
        changed_ = true;
    }
    listed_.insert(key);
    return isNew ? u'1' : u'0';
}

void FolderVisits::remember() {
    store_.beginGroup(kVisitGroup);
    const QStringList keys = store_.childKeys();
    QStringList forget;
    struct Kept {
        bool listed;
        QDateTime time;  // invalid (oldest) when the text is no date
        QString key;
    };
    std::vector<Kept> kept;
    for (const QString& key : keys) {
        if (key.size() > kLongestRememberedName) {
            forget << key;  // never looked up again: visits use the digest for such names
        } else {
            kept.push_back({listed_.contains(key), {}, key});
        }
    }
    if (qsizetype(kept.size()) > kRememberedFoldersMost) {
        for (Kept& entry : kept) {
            entry.time = parseGeneralDate(store_.value(entry.key).toString()).value_or(QDateTime());
        }
        std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
            if (a.listed != b.listed) {
                return !a.listed;
            }
            if (a.time.isValid() != b.time.isValid()) {
                return !a.time.isValid();
            }
            return a.time < b.time;
        });
        const qsizetype excess = qsizetype(kept.size()) - kRememberedFoldersMost;
        for (qsizetype i = 0; i < excess; ++i) {
            forget << kept[size_t(i)].key;
        }
    }
    for (const QString& key : std::as_const(forget)) {
        store_.remove(key);
    }
    store_.endGroup();
    if (changed_ || !forget.isEmpty()) {
        store_.sync();
    }
    changed_ = false;
}

QString ListingClock::text(const QDateTime& time) {
    if (!time.isValid()) {
        return formatGeneralDate(QDate(1899, 12, 30), QTime(0, 0));
    }
    if (time.timeSpec() == Qt::LocalTime) {
        return formatGeneralDate(time.date(), time.time());
    }
    const qint64 seconds = time.toSecsSinceEpoch();
    const qint64 hour = seconds - seconds % 3600 - (seconds % 3600 < 0 ? 3600 : 0);
    auto known = offsetByHour_.constFind(hour);
    if (known == offsetByHour_.constEnd()) {
        known = offsetByHour_.insert(
            hour, QDateTime::fromSecsSinceEpoch(hour, Qt::UTC).toLocalTime().offsetFromUtc());
    }
    const QDateTime wall = QDateTime::fromSecsSinceEpoch(seconds + known.value(), Qt::UTC);
    return formatGeneralDate(wall.date(), wall.time());
}

namespace {

void appendEntries(QString& text, const std::vector<RemoteEntry>& entries, FolderVisits& visits,
                   ListingClock& clock, const std::function<void(const QString&)>& rejected) {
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
        text += u'$' + clock.text(entry.modified) + u'$' + QString::number(entry.size);
        if (entry.isFolder) {
            const QChar flag = visits.visit(entry.name, entry.modified);
            text += u'$';
            text += flag;
            text += u'|';
        } else {
            text += QStringLiteral("$0|");
        }
    }
}

}  // namespace

void appendListingEntries(QString& text, const std::vector<RemoteEntry>& entries,
                          FolderVisits& visits, ListingClock& clock,
                          const std::function<void(const QString&)>& rejected) {
    try {
        appendEntries(text, entries, visits, clock, rejected);
    } catch (...) {
        // The folders flagged so far keep their flags next time too.
        visits.remember();
        throw;
    }
    visits.remember();
}

}  // namespace quillbox
