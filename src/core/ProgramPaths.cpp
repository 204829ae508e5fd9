#include "core/ProgramPaths.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cerrno>

namespace quillbox {

namespace {

constexpr mode_t kOwnerOnly = S_IRWXU;

// Permission bits tell nothing of read-only mounts or of root's rights; only a file that
// could really be created does.
bool takesFiles(const QString& folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillbox-write-check-XXXXXX")));
    return probe.open();
}

// Installed copies (a package's /usr/bin, `cmake --install`'s <prefix>/bin) serve every user
// of the machine, so their folder can be no one's program folder: root, who may write there,
// would otherwise scatter its station among the system's programs.
bool installedCopy(const QString& executableFolder) {
    const QString name = QDir(QDir::cleanPath(executableFolder)).dirName();
    return name == QLatin1String("bin") || name == QLatin1String("sbin");
}

}  // namespace

QString programFolderFor(const QString& executableFolder, const QString& userDataFolder) {
    if (!installedCopy(executableFolder) && takesFiles(executableFolder)) {
        return executableFolder;
    }
    return QDir(userDataFolder).filePath(QString::fromLatin1(kProgramTitle));
}

bool makePrivateFolder(const QString& path) {
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Each missing part is made 0700 from the start, so that no moment exists in which
    // another user could enter it; umask can only take bits away from that.
    const QStringList parts = absolute.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray name = QFile::encodeName(current);
        if (::mkdir(name.constData(), kOwnerOnly) != 0 && errno != EEXIST) {
            return false;
        }
    }
    struct stat info {};
    const QByteArray name = QFile::encodeName(absolute);
    return ::stat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ((info.st_mode & 07777) == kOwnerOnly || ::chmod(name.constData(), kOwnerOnly) == 0);
}

QString defaultProgramFolder() {
    const QString home = qEnvironmentVariable("QUILLBOX_HOME");
    if (!home.isEmpty()) {
        return home;
    }
    // $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
    return programFolderFor(QCoreApplication::applicationDirPath(),
                            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
}

ProgramPaths::ProgramPaths(QString programFolder) : root_(std::move(programFolder)) {
    while (root_.size() > 1 && (root_.endsWith(u'/') || root_.endsWith(QDir::separator()))) {
        root_.chop(1);
    }
}

QString ProgramPaths::file(const QString& tail) const {
    return QDir::toNativeSeparators(root_ + u'/' + tail);
}

}  // namespace quillbox
