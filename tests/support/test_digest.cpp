#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include "kit/Files.h"
#include "support/Digest.h"

namespace quillbox {
namespace {

TEST(MD5String, DigestsOfWindows1252Bytes) {
    struct Case {
        QString text;
        const char* digest;
    };
    const Case cases[] = {
        {QString(), "d41d8cd98f00b204e9800998ecf8427e"},
        {QStringLiteral("abc"), "900150983cd24fb0d6963f7d28e17f72"},
        // "Müller" is hashed as the bytes 4D FC 6C 6C 65 72, as on a Windows station.
        {QStringLiteral("M\u00fcller"), "52295df07df43961283f2f6dbf08d62c"},
        // The euro sign is byte 0x80 in Windows-1252.
        {QStringLiteral("\u20ac"), "8d39dd7eef115ea6975446ef4082951f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MD5String(c.text), QString::fromLatin1(c.digest)) << c.text.toStdString();
    }
}

TEST(MD5File, HashesContentAndNamesEqualFilesAlike) {
    QTemporaryDir home;
    const QString a = test::writeFile(home.filePath(QStringLiteral("a.bin")), QByteArray("abc"));
    const QString b = test::writeFile(home.filePath(QStringLiteral("b.bin")), QByteArray("abc"));
    EXPECT_EQ(MD5File(a), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(MD5File(a), MD5File(b));

    // Larger than one read block, so the streaming path joins blocks correctly.
    QByteArray big(3 * (1 << 20) + 17, '\0');
    for (qsizetype i = 0; i < big.size(); ++i) {
        big[i] = char(i * 31 % 251);
    }
    const QString bigPath = test::writeFile(home.filePath(QStringLiteral("big.bin")), big);
    EXPECT_EQ(MD5File(bigPath),
              QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex()));

    EXPECT_EQ(MD5File(home.filePath(QStringLiteral("missing.bin"))), QString());
    EXPECT_EQ(MD5File(home.filePath(QStringLiteral("empty.bin"))), QString());
    const QString empty = test::writeFile(home.filePath(QStringLiteral("empty.bin")), QByteArray());
    EXPECT_EQ(MD5File(empty), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
}

}  // namespace
}  // namespace quillbox
