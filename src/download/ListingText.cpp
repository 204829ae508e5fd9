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

qint64 orderOf(const QDate& date, const QTime& time) {
    return ((qint64(date.year()) * 100 + date.month()) * 100 + date.day()) * 1000000 +
           (time.hour() * 100 + time.minute()) * 100 + time.second();
}

// A general date text as a number that orders like the wall-clock time it names
// (yyyyMMddHHmmss); nullopt when the text is no date. The texts come from formatGeneralDate,
// so that form is read digit by digit: the general parser costs more than the rest of a
// folder's entry, and a listing may hold thousands of folders.
std::optional<qint64> timeOrder(const QString& text) {
    const auto number = [&](qsizetype at, qsizetype width) {
        int value = 0;
        for (qsizetype i = at; i < at + width; ++i) {
            const char16_t c = text.at(i).unicode();
            if (c < u'0' || c > u'9') {
                return -1;
            }
            value = value * 10 + (c - u'0');
        }
        return value;
    };
    const bool dateOnly = text.size() == 10;
    const bool shaped =
        (dateOnly || text.size() == 19) && text.at(4) == u'-' && text.at(7) == u'-' &&
        (dateOnly || (text.at(10) == u' ' && text.at(13) == u':' && text.at(16) == u':'));
    if (shaped) {
        const int year = number(0, 4);
        const int month = number(5, 2);
        const int day = number(8, 2);
        const int hour = dateOnly ? 0 : number(11, 2);
        const int minute = dateOnly ? 0 : number(14, 2);
        const int second = dateOnly ? 0 : number(17, 2);
        const QDate date(year, month, day);
        const QTime time(hour, minute, second);
        if (std::min({year, month, day, hour, minute, second}) >= 0 && date.isValid() &&
            time.isValid()) {
            return orderOf(date, time);
        }
    }
    const std::optional<QDateTime> parsed = parseGeneralDate(text);
    if (!parsed) {
        return std::nullopt;
    }
    return orderOf(parsed->date(), parsed->time());
}

// The general date text of a wall-clock time, written digit by digit as formatGeneralDate
// writes it: its locale machinery costs more than all the rest of a listed entry.
QString wallText(const QDate& date, const QTime& time) {
    if (date.year() < 1000 || date.year() > 9999 || time.msec() != 0) {
        return formatGeneralDate(date, time);
    }
    const bool midnight = time == QTime(0, 0);
    QString text(midnight ? 10 : 19, Qt::Uninitialized);
    QChar* out = text.data();
    const auto put = [&out](int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            out[i] = QChar(char16_t(u'0' + value % 10));
            value /= 10;
        }
        out += width;
    };
    put(date.year(), 4);
    *out++ = u'-';
    put(date.month(), 2);
    *out++ = u'-';
    put(date.day(), 2);
    if (!midnight) {
        *out++ = u' ';
        put(time.hour(), 2);
        *out++ = u':';
        put(time.minute(), 2);
        *out++ = u':';
        put(time.second(), 2);
    }
    return text;
}

}  // namespace

FolderVisits::FolderVisits(QSettings& store, ListingClock& clock) : store_(store), clock_(clock) {}

QChar FolderVisits::visit(const QString& bareName, const QDateTime& folderTime) {
    const QString key = visitKey(bareName);
    const QString path = kVisitGroup + u'/' + key;
    const QString remembered = store_.value(path, kNeverVisited).toString();
    const std::optional<qint64> last = timeOrder(remembered);
    if (!last) {
        throw SessionFailure(makeError(errors::kTypeMismatch));
    }
    const QString folderText = clock_.text(folderTime);
    // Compare what the text can hold (whole seconds), so an unchanged folder is never new.
    const std::optional<qint64> current = timeOrder(folderText);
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
    // A store left alone stays within the bounds it was brought to when it was last written;
    // reading all of it only to find that out would cost more than the listing.
    if (!changed_) {
        return;
    }
    store_.beginGroup(kVisitGroup);
    const QStringList keys = store_.childKeys();
    QStringList forget;
    struct Kept {
        bool listed;
        qint64 time;  // as timeOrder gives it; -1 (oldest) when the text is no date
        QString key;
    };
    std::vector<Kept> kept;
    for (const QString& key : keys) {
        if (key.size() > kLongestRememberedName) {
            forget << key;  // never looked up again: visits use the digest for such names
        } else {
            kept.push_back({listed_.contains(key), -1, key});
        }
    }
    if (qsizetype(kept.size()) > kRememberedFoldersMost) {
        for (Kept& entry : kept) {
            entry.time = timeOrder(store_.value(entry.key).toString()).value_or(-1);
        }
        std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
            return a.listed != b.listed ? !a.listed : a.time < b.time;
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
    store_.sync();
    changed_ = false;
}

QString ListingClock::text(const QDateTime& time) {
    if (!time.isValid()) {
        return formatGeneralDate(QDate(1899, 12, 30), QTime(0, 0));
    }
    QDate date = time.date();
    QTime clock = time.time();
    if (time.timeSpec() != Qt::LocalTime) {
        const qint64 seconds = time.toSecsSinceEpoch();
        const qint64 hour = seconds - seconds % 3600 - (seconds % 3600 < 0 ? 3600 : 0);
        auto known = offsetByHour_.constFind(hour);
        if (known == offsetByHour_.constEnd()) {
            known = offsetByHour_.insert(
                hour, QDateTime::fromSecsSinceEpoch(hour, Qt::UTC).toLocalTime().offsetFromUtc());
        }
        const QDateTime wall = QDateTime::fromSecsSinceEpoch(seconds + known.value(), Qt::UTC);
        date = wall.date();
        clock = wall.time();
    }
    // A folder's time is asked for twice in a row: for its entry and for its flag.
    if (date != lastDate_ || clock != lastClock_ || lastText_.isEmpty()) {
        lastDate_ = date;
        lastClock_ = clock;
        lastText_ = wallText(date, clock);
    }
    return lastText_;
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
