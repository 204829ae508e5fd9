#include "upload/DicomAnonymizerUids.h"

#include <QUuid>
#include <array>

#include "support/Digest.h"

namespace quillbox {

QString ShortHash(const QString& value, const QString& salt, int length) {
    return MD5String(value + salt).toUpper().left(length);
}

QString uidFromUuidBytes(const QByteArray& uuid) {
    // Long division of the big-endian 128-bit number by 10, one decimal digit per round.
    std::array<quint8, 16> number{};
    for (qsizetype i = 0; i < uuid.size() && i < 16; ++i) {
        number[size_t(i)] = static_cast<quint8>(uuid.at(i));
    }
    QString digits;
    bool zero = false;
    while (!zero) {
        unsigned remainder = 0;
        zero = true;
        for (quint8& byte : number) {
            const unsigned current = (remainder << 8) | byte;
            byte = quint8(current / 10);
            remainder = current % 10;
            zero = zero && byte == 0;
        }
        digits.prepend(QChar(u'0' + int(remainder)));
    }
    return QStringLiteral("2.25.") + digits;
}

QString derivedUid(const QString& oldUid, const QString& patientName) {
    QByteArray digest = QByteArray::fromHex(MD5String(oldUid + patientName).toLatin1());
    // RFC 4122 name-based form: version 3 in the high nibble of byte 6, variant 10 in byte 8.
    digest[6] = char((digest.at(6) & 0x0f) | 0x30);
    digest[8] = char((digest.at(8) & 0x3f) | 0x80);
    return uidFromUuidBytes(digest);
}

QString newInstanceUid() {
    return uidFromUuidBytes(QUuid::createUuid().toRfc4122());
}

StudyAndSeriesUids deriveStudyAndSeriesUids(const QString& studyUid, const QString& seriesUid,
                                            const QString& patientName, bool hexForm) {
    // UIDs hold digits and dots only, so the marked text differs from every real UID.
    const QString seriesInput = seriesUid.isEmpty() || seriesUid == studyUid
                                    ? seriesUid + QStringLiteral("/series")
                                    : seriesUid;
    if (hexForm) {
        return {ShortHash(studyUid, patientName, 20), ShortHash(seriesInput, patientName, 20)};
    }
    return {derivedUid(studyUid, patientName), derivedUid(seriesInput, patientName)};
}

}  // namespace quillbox
