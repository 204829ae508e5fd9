/*
 * Formats the numbers of the file list and the status bar. formatWithDigitPattern walks the
 * pattern from the right, keeping literals and placing digits from the number's end, then reverses
 * the result. The size and upload texts build on it. The fetch text uses byteCountText's powers of
 * 1000. roundHalfEven and measuredUploadRate turn two seconds-since-midnight readings into a whole
 * bytes-per-second rate.
 */
#include "ui/DisplayText.h"

#include <QCoreApplication>
#include <QTime>
#include <cmath>
#include <limits>

namespace quillbox {

QString formatWithDigitPattern(qint64 value, QStringView pattern) {
    const bool negative = value < 0;
    // The sign is dropped here and put back at the end; zero gives no digits at all.
    QString digits = value == 0 ? QString() : QString::number(value).remove(u'-');
    const qsizetype leftmostPlace = pattern.indexOf(u'#');
    QString reversed;
    qsizetype next = digits.size();  // digits[next - 1] is the next one to place
    for (qsizetype i = pattern.size() - 1; i >= 0; --i) {
        const QChar c = pattern.at(i);
        if (c != u'#') {
            reversed += c;
            continue;
        }
        // Example: 1234567 with "# ###" puts 7, 6, 5 in the right places, keeps the space, and the
        // leftmost '#' takes the rest, giving "1234 567".
        if (i == leftmostPlace) {
            while (next > 0) {
                reversed += digits.at(--next);
            }
        } else if (next > 0) {
            reversed += digits.at(--next);
        }
    }
    QString text;
    text.reserve(reversed.size());
    for (qsizetype i = reversed.size() - 1; i >= 0; --i) {
        text += reversed.at(i);
    }
    if (negative && !digits.isEmpty()) {
        // Sizes and byte counts are never negative; keep the sign visible if one ever is.
        const qsizetype firstDigit = text.indexOf(digits.front());
        text.insert(firstDigit, u'-');
    }
    return text;
}

QString fileSizeText(qint64 bytes) {
    return formatWithDigitPattern(bytes, kFileSizePattern);
}

QString uploadProgressText(qint64 bytesSent, qint32 uploadRate, const QLocale& locale) {
    QLocale plain = locale;
    // Without group separators, a rate of 12345 reads "12.345". Precision 15 keeps every decimal a
    // 32-bit rate divided by 1000 can have.
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return QCoreApplication::translate("DisplayText", "Bytes sent: %1  (@%2 kbytes/s)")
        .arg(formatWithDigitPattern(bytesSent, kBytesSentPattern),
             plain.toString(double(uploadRate) / 1000.0, 'g', 15));
}

QString downloadProgressText(qint32 done, qint32 total) {
    return QCoreApplication::translate("DisplayText", "Downloaded files: %1 of %2")
        .arg(QString::number(done), QString::number(total));
}

double secondsSinceMidnight() {
    return QTime::currentTime().msecsSinceStartOfDay() / 1000.0;
}

qint32 roundHalfEven(double value) {
    // The default floating-point rounding mode rounds halves to even.
    const double rounded = std::nearbyint(value);
    // The negated test also catches NaN, which maps to the lower limit. Halves go to the even
    // neighbour: 2.5 gives 2 and 3.5 gives 4.
    if (!(rounded >= double(std::numeric_limits<qint32>::min()))) {
        return std::numeric_limits<qint32>::min();
    }
    if (rounded > double(std::numeric_limits<qint32>::max())) {
        return std::numeric_limits<qint32>::max();
    }
    return qint32(rounded);
}

std::optional<qint32> measuredUploadRate(qint64 bytesSent, double nowSeconds, double startSeconds) {
    const double elapsed = nowSeconds - startSeconds;
    // A negative difference means the clock passed midnight since the start.
    if (elapsed <= 0.0) {
        return std::nullopt;
    }
    return roundHalfEven(double(bytesSent) / elapsed);
}

QString byteCountText(qint64 bytes) {
    // Negative counts also land here, as plain bytes.
    if (bytes < 1000) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    const char* units[] = {"kB", "MB", "GB", "TB"};
    double value = double(bytes);
    int unit = -1;
    // Example: 1234567890 divides three times to 1.23456789 in GB and shows "1.23 GB". 12300000
    // shows "12.3 MB". Beyond TB the value just grows, as in "5000.0 TB".
    while (value >= 1000.0 && unit < 3) {
        value /= 1000.0;
        ++unit;
    }
    return QString::number(value, 'f', value < 10.0 && unit >= 2 ? 2 : 1) + u' ' +
           QString::fromLatin1(units[unit]);
}

QString fetchProgressText(qint64 received, qint64 total, qint64 elapsedMs) {
    QString text = total > 0 ? QCoreApplication::translate("DisplayText", "Received %1 of %2")
                                   .arg(byteCountText(received), byteCountText(total))
                             : QCoreApplication::translate("DisplayText", "Received %1")
                                   .arg(byteCountText(received));
    // Under one second, or with nothing received, only the byte counts are shown, so the division
    // below never sees zero.
    if (elapsedMs < 1000 || received <= 0) {
        return text;
    }
    const double rate = double(received) * 1000.0 / double(elapsedMs);
    text += QStringLiteral("  ") + byteCountText(qint64(rate)) + QStringLiteral("/s");
    if (total > received) {
        // Rounded to whole seconds. Example: 1.2 MB of 3.4 MB after 4800 ms gives 250000 B/s, and
        // 2.2 MB left takes 8.8 s, shown as "0:09".
        const qint64 left = qint64(double(total - received) / rate + 0.5);
        text += QStringLiteral("  ") + QCoreApplication::translate("DisplayText", "%1:%2 left")
                                           .arg(left / 60)
                                           .arg(left % 60, 2, 10, QChar(u'0'));
    }
    return text;
}

}  // namespace quillbox
