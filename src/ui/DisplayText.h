#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <optional>

namespace quillbox {

// The digit pattern of the Size column and of the progress text: each '#' an optional digit,
// anything else a literal kept where it stands. Digits fill the '#' places from the right;
// digits beyond the pattern's places go to its leftmost '#'. Literals left of the leading
// digit stay, so short numbers keep the pattern's blanks in front; 0 shows no digit at all.
QString formatWithDigitPattern(qint64 value, QStringView pattern);

inline constexpr char16_t kFileSizePattern[] = u"# ### ### ### ###";
inline constexpr char16_t kBytesSentPattern[] = u"# ### ###";

// The Size cell of a file node.
QString fileSizeText(qint64 bytes);

// The status text of an upload: "Bytes sent: 1 234 567  (@12.345 kbytes/s)". The rate is
// bytes per second shown in thousands, with as many decimals as it has (no rounding) and
// the decimal separator of `locale`, without group separators.
QString uploadProgressText(qint64 bytesSent, qint32 uploadRate, const QLocale& locale = QLocale());

// The status text while files are fetched: "Downloaded files: 3 of 10".
QString downloadProgressText(qint32 done, qint32 total);

// The status text while a file arrives: "Received 1.2 MB of 3.4 MB  250.0 kB/s  0:09 left".
// The total is left out when not known (0), the rate and the time left until a second has
// passed and something arrived.
QString fetchProgressText(qint64 received, qint64 total, qint64 elapsedMs);
// "999 B", "1.5 kB", "12.3 MB", "1.25 GB" (powers of 1000).
QString byteCountText(qint64 bytes);

// Seconds since midnight of the local clock, with the fraction.
double secondsSinceMidnight();

// Rounds to the nearest whole number, halves to the even neighbour, saturating at the
// 32-bit limits.
qint32 roundHalfEven(double value);

// The upload rate in bytes per second at `nowSeconds` of an upload that started at
// `startSeconds` (both seconds since midnight) and has sent `bytesSent`; nullopt when no time
// has passed or the clock went past midnight since the start, so the caller keeps the rate
// it had.
std::optional<qint32> measuredUploadRate(qint64 bytesSent, double nowSeconds, double startSeconds);

}  // namespace quillbox
