#include "download/ListingParser.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <algorithm>

#include "support/AnsiText.h"

namespace quillbox {
namespace {

// Calls `take` with each line of a listing, without its line break and a CR before it;
// blank lines only with `keepBlank` (never the nothing after the last line break). The lines
// are views into `raw`: a listing has thousands.
template <class Take>
void forEachLine(QByteArrayView raw, bool keepBlank, const Take& take) {
    while (!raw.isEmpty()) {
        const qsizetype end = raw.indexOf('\n');
        QByteArrayView line = end < 0 ? raw : raw.first(end);
        raw = end < 0 ? QByteArrayView() : raw.sliced(end + 1);
        if (line.endsWith('\r')) {
            line.chop(1);
        }
        if (keepBlank || !line.isEmpty()) {
            take(line);
        }
    }
}

template <qsizetype N>
bool sameWord(QByteArrayView text, const char (&word)[N]) {
    return text.size() == N - 1 && qstrnicmp(text.data(), text.size(), word, N - 1) == 0;
}

// decodeRemoteName without a copy of the bytes; plain ASCII needs neither decoder.
QString decodeName(QByteArrayView bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; })) {
        return QString::fromLatin1(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return fromAnsi(bytes.toByteArray());
}

// "YYYYMMDDHHMMSS[.sss]" in UTC; fractions are dropped, since the listing text and the
// remembered folder times carry whole seconds only.
QDateTime parseMlsdTime(QByteArrayView value) {
    if (value.size() < 14) {
        return {};
    }
    // Digit by digit: a general date parser is far slower, and a listing has thousands.
    int parts[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    qsizetype at = 0;
    for (int p = 0; p < 6; ++p) {
        for (int i = 0; i < widths[p]; ++i, ++at) {
            const char c = value.at(at);
            if (c < '0' || c > '9') {
                return {};
            }
            parts[p] = parts[p] * 10 + (c - '0');
        }
    }
    const QDate date(parts[0], parts[1], parts[2]);
    const QTime time(parts[3], parts[4], parts[5]);
    if (!date.isValid() || !time.isValid()) {
        return {};
    }
    return QDateTime(date, time, Qt::UTC);
}

int monthNumber(const QString& name) {
    static const QStringList kMonths = {
        QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
        QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
        QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec")};
    return static_cast<int>(kMonths.indexOf(name.toLower())) + 1;  // 0 when unknown
}

bool parseUnixLine(const QString& line, const QDate& today, RemoteEntry& entry) {
    // type+permissions, links, owner and group (either may be missing), size, month, day,
    // year or time, then the name after one space (names may hold spaces of their own).
    static const QRegularExpression kUnix(QStringLiteral(
        R"(^([-dlcbps])[-rwxsStTl]{9}[+.@]?\s+\d+\s+(?:\S+\s+){0,2}?(\d+)\s+([A-Za-z]{3})\s+)"
        R"((\d{1,2})\s+(\d{1,2}:\d{2}|\d{4}) (.+)$)"));
    const QRegularExpressionMatch m = kUnix.match(line);
    if (!m.hasMatch()) {
        return false;
    }
    const int month = monthNumber(m.captured(3));
    if (month == 0) {
        return false;
    }
    bool sizeOk = false;
    entry.size = m.captured(2).toULongLong(&sizeOk);
    if (!sizeOk) {
        return false;
    }
    const int day = m.captured(4).toInt();
    const QString yearOrTime = m.captured(5);
    QDate date;
    QTime time(0, 0);
    if (yearOrTime.contains(u':')) {
        time = QTime::fromString(yearOrTime, QStringLiteral("H:mm"));
        date = QDate(today.year(), month, day);
        // Without a year the entry lies within the past year: a date ahead of today by more
        // than a day (clock skew) belongs to last year.
        if (date.isValid() && date > today.addDays(1)) {
            date = QDate(today.year() - 1, month, day);
        }
    } else {
        date = QDate(yearOrTime.toInt(), month, day);
    }
    if (!date.isValid() || !time.isValid()) {
        return false;
    }
    entry.modified = QDateTime(date, time, Qt::LocalTime);
    const QChar type = m.captured(1).at(0);
    entry.isFolder = type == u'd';
    entry.name = m.captured(6);
    if (type == u'l') {
        const qsizetype arrow = entry.name.indexOf(QLatin1String(" -> "));
        if (arrow > 0) {
            entry.name.truncate(arrow);
        }
    }
    return true;
}

bool parseDosLine(const QString& line, RemoteEntry& entry) {
    // "12-13-26  09:04PM       <DIR>          name" or "...  1234 name"; IIS may also send
    // four-digit years and 24-hour times.
    static const QRegularExpression kDos(QStringLiteral(
        R"(^(\d{2})-(\d{2})-(\d{2}|\d{4})\s+(\d{1,2}):(\d{2})\s*([AaPp][Mm])?\s+(<DIR>|\d+)\s+(.+)$)"));
    const QRegularExpressionMatch m = kDos.match(line);
    if (!m.hasMatch()) {
        return false;
    }
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2) {
        year += year < 70 ? 2000 : 1900;
    }
    int hour = m.captured(4).toInt();
    const QString half = m.captured(6).toUpper();
    if (!half.isEmpty()) {
        if (hour < 1 || hour > 12) {
            return false;
        }
        hour = (hour % 12) + (half == QLatin1String("PM") ? 12 : 0);
    }
    const QDate date(year, m.captured(1).toInt(), m.captured(2).toInt());
    const QTime time(hour, m.captured(5).toInt());
    if (!date.isValid() || !time.isValid()) {
        return false;
    }
    entry.modified = QDateTime(date, time, Qt::LocalTime);
    if (m.captured(7) == QLatin1String("<DIR>")) {
        entry.isFolder = true;
        entry.size = 0;
    } else {
        bool ok = false;
        entry.size = m.captured(7).toULongLong(&ok);
        if (!ok) {
            return false;
        }
    }
    entry.name = m.captured(8);
    return true;
}

// Takes a line in no known format: the rest of the last entry's name when the line before
// was that entry, else a line to report.
void takeUnknownLine(ParsedListing& result, bool lastLineWasEntry, const QString& line) {
    if (lastLineWasEntry) {
        result.entries.back().name += u'\r' + line;
    } else {
        result.unknownLines.append(line);
    }
}

}  // namespace

QString decodeRemoteName(const QByteArray& bytes) {
    return decodeName(bytes);
}

ParsedListing parseMlsdListing(const QByteArray& raw) {
    ParsedListing result;
    bool lastLineWasEntry = false;
    forEachLine(raw, true, [&](QByteArrayView line) {
        if (line.isEmpty()) {
            // MLSD has no blank lines: this one is a line break that ended the name before.
            if (lastLineWasEntry) {
                result.entries.back().name += u'\r';
            }
            return;
        }
        // "fact=value;fact=value; name": the name follows the first space and may hold any
        // character, ";" and "=" included.
        const qsizetype space = line.indexOf(' ');
        if (space < 0) {
            takeUnknownLine(result, lastLineWasEntry, decodeName(line));
            return;
        }
        RemoteEntry entry;
        QByteArrayView type;
        QByteArrayView facts = line.first(space);
        while (!facts.isEmpty()) {
            const qsizetype semicolon = facts.indexOf(';');
            const QByteArrayView fact = semicolon < 0 ? facts : facts.first(semicolon);
            facts = semicolon < 0 ? QByteArrayView() : facts.sliced(semicolon + 1);
            const qsizetype equals = fact.indexOf('=');
            if (equals < 0) {
                continue;
            }
            const QByteArrayView key = fact.first(equals);
            const QByteArrayView value = fact.sliced(equals + 1);
            if (sameWord(key, "type")) {
                type = value;
            } else if (sameWord(key, "modify")) {
                entry.modified = parseMlsdTime(value);
            } else if (sameWord(key, "size") || sameWord(key, "sizd")) {
                entry.size = value.toULongLong();
            }
        }
        if (sameWord(type, "cdir") || sameWord(type, "pdir")) {
            lastLineWasEntry = false;
            return;
        }
        if (type.isEmpty()) {
            takeUnknownLine(result, lastLineWasEntry, decodeName(line));
            return;
        }
        entry.name = decodeName(line.sliced(space + 1));
        // "OS.unix=slink:..." and similar count as folders only when they say "dir".
        entry.isFolder = sameWord(type, "dir");
        result.entries.push_back(std::move(entry));
        lastLineWasEntry = true;
    });
    return result;
}

ParsedListing parseListListing(const QByteArray& raw, const QDateTime& now) {
    ParsedListing result;
    const QDate today = now.toLocalTime().date();
    bool lastLineWasEntry = false;
    forEachLine(raw, false, [&](QByteArrayView bytes) {
        const QString line = decodeName(bytes);
        if (line.startsWith(QLatin1String("total "))) {
            lastLineWasEntry = false;
            return;
        }
        RemoteEntry entry;
        if (parseUnixLine(line, today, entry) || parseDosLine(line, entry)) {
            result.entries.push_back(std::move(entry));
            lastLineWasEntry = true;
        } else {
            takeUnknownLine(result, lastLineWasEntry, line);
        }
    });
    return result;
}

}  // namespace quillbox
