/*
 * Implements clsUnzip's entry accessors, record selection, the two run entry points and the libzip
 * version parse. Every per-entry accessor goes through entry(), which checks the 1-based index and
 * throws before any vector access. Size getters narrow 64-bit values through toInt32. Directory
 * and Unzip each take a RunGuard on running_, so a call made while a run is in progress does no
 * work. The work itself is handed to an UnzipRun built on this object.
 */
#include "archive/clsUnzip.h"

#include <zip.h>

#include <QRegularExpression>
#include <limits>

#include "archive/LibzipSupport.h"
#include "archive/UnzipRun.h"
#include "core/SessionError.h"

namespace quillbox {

namespace {

// Throws the overflow failure rather than truncating, for any value outside the qint32 range.
qint32 toInt32(qint64 value) {
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min()) {
        throw SessionFailure(makeError(errors::kOverflow));
    }
    return static_cast<qint32>(value);
}

}  // namespace

clsUnzip::clsUnzip(UserInteraction* ui) : ui_(ui) {}

clsUnzip::~clsUnzip() = default;

void clsUnzip::setZipFile(const QString& v) {
    zipFile_ = v;
    entries_.clear();
}

const clsUnzip::Entry& clsUnzip::entry(qint32 lIndex) const {
    if (lIndex < 1 || lIndex > FileCount()) {
        throw SessionFailure(makeError(errors::kSubscriptOutOfRange));
    }
    return entries_[static_cast<std::size_t>(lIndex - 1)];
}

QString clsUnzip::FileName(qint32 lIndex) const {
    return entry(lIndex).name;
}
QString clsUnzip::FileDirectory(qint32 lIndex) const {
    return entry(lIndex).folder;
}
qint32 clsUnzip::FileSize(qint32 lIndex) const {
    return toInt32(entry(lIndex).compressedSize);
}
qint32 clsUnzip::FileUncompressedSize(qint32 lIndex) const {
    return toInt32(entry(lIndex).size);
}
qint32 clsUnzip::FilePackedSize(qint32 lIndex) const {
    // For compressedSize 1000 and ratio 40 the product is 40000 and the result 400; integer
    // division truncates toward zero, also for a negative ratio.
    const Entry& e = entry(lIndex);
    // The product itself must fit in 32 bits, as it always had to.
    return toInt32(toInt32(e.compressedSize * e.ratio) / 100);
}
qint32 clsUnzip::FileCompressionRatio(qint32 lIndex) const {
    return entry(lIndex).ratio;
}
QDateTime clsUnzip::FileDate(qint32 lIndex) const {
    return entry(lIndex).date;
}
quint32 clsUnzip::FileCRC(qint32 lIndex) const {
    return entry(lIndex).crc;
}
QString clsUnzip::FileCompressionMethod(qint32 lIndex) const {
    return entry(lIndex).method;
}
bool clsUnzip::FileEncrypted(qint32 lIndex) const {
    return entry(lIndex).encrypted;
}
bool clsUnzip::FileSelected(qint32 lIndex) const {
    return entry(lIndex).selected;
}
void clsUnzip::setFileSelected(qint32 lIndex, bool bState) {
    // Called only for its range check: the returned reference is const, so the write goes through
    // entries_ directly.
    entry(lIndex);
    entries_[static_cast<std::size_t>(lIndex - 1)].selected = bState;
}

QStringList clsUnzip::IncludeNames() const {
    QStringList names;
    // Stays true only when no record is unselected, so an empty list also yields an empty result.
    bool all = true;
    for (const Entry& e : entries_) {
        if (!e.selected) {
            all = false;
            continue;
        }
        if (e.folder.isEmpty()) {
            names.append(e.name);
        } else {
            QString folder = e.folder;
            folder.replace(u'\\', u'/');
            names.append(folder + u'/' + e.name);
        }
    }
    return all ? QStringList() : names;
}

qint32 clsUnzip::Directory() {
    archive_detail::RunGuard guard(running_);
    if (guard.acquired()) {
        UnzipRun(*this).directory();
    }
    // Returns 0 whether or not the guard was acquired.
    return 0;
}

bool clsUnzip::Unzip() {
    archive_detail::RunGuard guard(running_);
    if (!guard.acquired()) {
        return false;
    }
    // Reset only once the guard is held, so a refused nested call leaves the running report
    // untouched.
    lastRun_ = RunReport{};
    if (zipFile_.isEmpty()) {
        return false;
    }
    return UnzipRun(*this).extract();
}

clsUnzip::Version clsUnzip::GetVersion() {
    // A missing revision captures as empty, which toInt turns into 0; a string that does not match
    // leaves every field at its default.
    static const QRegularExpression pattern(QStringLiteral("^(\\d+)\\.(\\d+)(?:\\.(\\d+))?(.*)$"));
    Version version;
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(zip_libzip_version()));
    if (match.hasMatch()) {
        version.major = match.captured(1).toInt();
        version.minor = match.captured(2).toInt();
        version.revision = match.captured(3).toInt();
        version.extraInfo = match.captured(4).trimmed();
    }
    return version;
}

}  // namespace quillbox
