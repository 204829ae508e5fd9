#include "core/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace quillbox {

namespace {

// Permission bits tell nothing of read-only mounts or of root's rights; only a file that
// could really be created does.
bool takesFiles(const QString& folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillbox-write-check-XXXXXX")));
    return probe.open();
}

}  // namespace

QString programFolderFor(const QString& executableFolder, const QString& userDataFolder) {
    if (takesFiles(executableFolder)) {
        return executableFolder;
    }
    return QDir(userDataFolder).filePath(QString::fromLatin1(kProgramTitle));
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
