/*
 * Builds each viewer path by joining a fixed name onto the configured folder and converting to
 * native separators; image files sit one level deeper, inside the Images subfolder.
 */
#include "core/ViewerFolder.h"

#include <QDir>

namespace quillbox {

ViewerFolder::ViewerFolder(QString folder) : folder_(std::move(folder)) {}

QString ViewerFolder::file(const char* name) const {
    return QDir::toNativeSeparators(QDir(folder_).filePath(QString::fromLatin1(name)));
}

QString ViewerFolder::program() const {
    return file("Viewer.exe");
}

QString ViewerFolder::database() const {
    return file("Viewer.mdb");
}

QString ViewerFolder::settingsFile() const {
    return file(kViewerSettingsFile);
}

QString ViewerFolder::imagesFolder() const {
    return file("Images");
}

// The UID is used unchanged, so "1.2.3" becomes Images/1.2.3.dcm below the folder.
QString ViewerFolder::imageFile(const QString& imageUid) const {
    return QDir::toNativeSeparators(
        QDir(imagesFolder()).filePath(imageUid + QStringLiteral(".dcm")));
}

}  // namespace quillbox
