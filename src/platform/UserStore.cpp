#include "platform/UserStore.h"

#include <QStandardPaths>

namespace quillbox {
namespace {

const QString kCertificateGroup = QStringLiteral("FTPServerCertificates");
const QString kHostKeyGroup = QStringLiteral("SSHHostKeys");

// QSettings keys treat '/' and '\' as group separators; a host name carries neither, but a
// key must never reach into another group whatever the host text holds.
QString serverKey(const QString& host, quint16 port) {
    QString key = host.toLower() + u':' + QString::number(port);
    key.replace(u'/', u'_').replace(u'\\', u'_');
    return key;
}

}  // namespace

std::unique_ptr<QSettings> openUserStore() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return std::make_unique<QSettings>(folder + QStringLiteral("/Quillbox/Quillbox.conf"),
                                       QSettings::IniFormat);
}

namespace {

QString storedFingerprint(const QString& group, const QString& host, quint16 port) {
    const std::unique_ptr<QSettings> store = openUserStore();
    store->beginGroup(group);
    return store->value(serverKey(host, port)).toString();
}

void storeFingerprint(const QString& group, const QString& host, quint16 port,
                      const QString& fingerprint) {
    const std::unique_ptr<QSettings> store = openUserStore();
    store->beginGroup(group);
    store->setValue(serverKey(host, port), fingerprint);
    store->endGroup();
    store->sync();
}

}  // namespace

QString trustedServerFingerprint(const QString& host, quint16 port) {
    return storedFingerprint(kCertificateGroup, host, port);
}

void trustServerFingerprint(const QString& host, quint16 port, const QString& fingerprint) {
    storeFingerprint(kCertificateGroup, host, port, fingerprint);
}

QString keptHostKey(const QString& host, quint16 port) {
    return storedFingerprint(kHostKeyGroup, host, port);
}

void keepHostKey(const QString& host, quint16 port, const QString& fingerprint) {
    storeFingerprint(kHostKeyGroup, host, port, fingerprint);
}

}  // namespace quillbox
