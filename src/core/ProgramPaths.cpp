#include "core/ProgramPaths.h"

#include <QCoreApplication>
#include <QDir>

namespace quillbox {

QString defaultProgramFolder() {
    const QString home = qEnvironmentVariable("QUILLBOX_HOME");
    if (!home.isEmpty()) {
        return home;
    }
    return QCoreApplication::applicationDirPath();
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
