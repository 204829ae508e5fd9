#include "platform/UserStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QStandardPaths>

#include "core/ProgramPaths.h"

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
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                           QStringLiteral("/Quillbox");
    const QString path = folder + QStringLiteral("/Quillbox.conf");
    // The store keeps which server certificates and host keys this user trusts: another user
    // who could change it could vouch for a server of their own. The folder is the user's
    // alone, and the file exists 0600 before QSettings first saves it, since its save keeps
    // the permissions of the file it replaces; a store made before is narrowed.
    makePrivateFolder(folder);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    return std::make_unique<QSettings>(path, QSettings::IniFormat);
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
