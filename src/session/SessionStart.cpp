/*
 * Start-of-session housekeeping on the program folder: moving helper libraries into the system
 * folder, making the private working folders and emptying "Temp", finding and reporting folders
 * that cannot be written to, and turning the command-line arguments into a folder to read. Each
 * function works only from the folder or text it is given. TellUnwritableFolders builds on
 * UnwritableFolders, which decides writability by actually creating a temporary file rather than
 * by reading permission bits.
 */
#include "session/SessionStart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include "core/ProgramPaths.h"
#include "core/SessionError.h"
#include "core/SessionLog.h"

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
            // QFile::rename moves the library, so the program folder no longer holds it
            // afterwards; a name already present in the system folder is counted without touching
            // either file.
            if (!QFile::rename(QDir(programFolder).filePath(name), target)) {
                // Example: if the second name is missing from the system folder and cannot be
                // moved, the loop stops here and returns 1, and the third name is never looked at.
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
        // Received studies, logs and packages being made are for this user's eyes only.
        makePrivateFolder(root.filePath(QString::fromLatin1(name)));
    }
    QDir temp(root.filePath(QStringLiteral("Temp")));
    const QFileInfoList files =
        temp.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& info : files) {
        QFile file(info.absoluteFilePath());
        // Owner write permission is added first so that read-only files can also be removed;
        // neither call's result is checked.
        file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
        file.remove();
    }
}

namespace {

// Asking the file system for permission bits says nothing about read-only mounts, ACLs or
// the identity the files are really written with; only writing does.
bool canWriteIn(const QString& folder) {
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".quillbox-write-check-XXXXXX")));
    // Opening creates the probe file, and QTemporaryFile deletes it when `probe` goes out of
    // scope, so nothing is left behind.
    return probe.open();
}

}  // namespace

QStringList UnwritableFolders(const QString& programFolder) {
    QStringList unwritable;
    const bool rootWritable = canWriteIn(programFolder);
    if (!rootWritable) {
        unwritable << programFolder;
    }
    const QDir root(programFolder);
    for (const char* name : {"Temp", "Downloads", "Logs"}) {
        const QString folder = root.filePath(QString::fromLatin1(name));
        const bool exists = QFileInfo(folder).isDir();
        // Cases traced: an existing, writable folder is not listed; an existing folder that
        // refuses the probe is listed; a missing folder is listed only when rootWritable is true,
        // and is skipped when the root already appears in the list.
        if ((exists || rootWritable) && !(exists && canWriteIn(folder))) {
            unwritable << folder;
        }
    }
    return unwritable;
}

QStringList TellUnwritableFolders(UserInteraction& ui, const QString& programFolder) {
    const QStringList unwritable = UnwritableFolders(programFolder);
    if (unwritable.isEmpty()) {
        return unwritable;
    }
    const QString folders = QDir::toNativeSeparators(unwritable.join(QStringLiteral(", ")));
    // The sentence is chosen by count, singular for exactly one folder, and is kept as
    // untranslated source text so the log and the box can each render it.
    const char* const text =
        unwritable.size() == 1
            ? QT_TRANSLATE_NOOP("SessionStart",
                                "%1 cannot write to this folder: %2. Its settings, logs, "
                                "anonymized copies, packages and downloads are kept there, so "
                                "saving settings, sending and receiving will fail until you may "
                                "write there (ask whoever looks after this computer).")
            : QT_TRANSLATE_NOOP("SessionStart",
                                "%1 cannot write to these folders: %2. Its settings, logs, "
                                "anonymized copies, packages and downloads are kept there, so "
                                "saving settings, sending and receiving will fail until you may "
                                "write there (ask whoever looks after this computer).");
    const QString title = QString::fromLatin1(kProgramTitle);
    // The log keeps English, for whoever collects it; the person reads their language.
    LogError(ProgramPaths(programFolder), errors::kPermissionDenied,
             QString::fromLatin1(text).arg(title, folders), QStringLiteral("SessionStart"));
    ui.showMessage(QCoreApplication::translate("SessionStart", text).arg(title, folders), QString(),
                   MessageIcon::Exclamation, MessageButtons::Ok);
    return unwritable;
}

std::optional<QString> FolderForReadDir(const QString& commandLine) {
    if (commandLine.isEmpty()) {
        return std::nullopt;
    }
    QString folder = commandLine;
    // QDir::separator is the native one. On Windows, "D:\scans" becomes "D:\scans\", while
    // "D:\scans\" stays unchanged.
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
    // Example: the arguments {"My", "Scans"} become "My Scans"; an empty list gives an empty
    // string, which FolderForReadDir turns into nullopt.
    return argumentsAfterProgram.join(u' ');
}

}  // namespace quillbox
