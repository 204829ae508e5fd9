#include "session/SessionStart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quillbox {

QStringList libraryNames() {
    return {QStringLiteral("vbzip11.dll"), QStringLiteral("MD5Digest.dll"),
            QStringLiteral("vbuzip10.dll")};
}

int InstallLibraries(const QString& systemFolder, const QString& programFolder) {
    if (systemFolder.isEmpty()) {
        return 0;
    }
    int handled = 0;
    for (const QString& name : libraryNames()) {
        const QString target = QDir(systemFolder).filePath(name);
        if (!QFileInfo::exists(target)) {
            if (!QFile::rename(QDir(programFolder).filePath(name), target)) {
                break;
            }
        }
        ++handled;
    }
    return handled;
}

void PrepareWorkingFolders(const QString& programFolder) {
    QDir root(programFolder);
    for (const char* name : {"Downloads", "Logs", "Temp"}) {
        root.mkpath(QString::fromLatin1(name));
    }
    QDir temp(root.filePath(QStringLiteral("Temp")));
    const QFileInfoList files =
        temp.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        QFile file(info.absoluteFilePath());
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        file.remove();
    }
}

std::optional<QString> FolderForReadDir(const QString& commandLine) {
    if (commandLine.isEmpty()) {
        return std::nullopt;
    }
    QString folder = commandLine;
    if (!folder.endsWith(QDir::separator())) {
        folder += QDir::separator();
    }
    const QDir dir(folder);
    // Ordinary files only: hidden and system files and sub-folders do not count.
    if (dir.entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

QString CommandLineText(const QStringList& argumentsAfterProgram) {
    return argumentsAfterProgram.join(u' ');
}

}  // namespace quillbox
