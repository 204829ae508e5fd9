#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/UserInteraction.h"

namespace quillbox {

// The libraries the session places in the system folder, in this order.
QStringList libraryNames();

// Moves each library that the system folder lacks from the program folder into it, in the
// order of libraryNames(); the first failure ends the step and later names are not looked at.
// An empty system folder (Linux has none) skips the step. Returns how many names were
// handled (present already or moved) before it stopped.
int InstallLibraries(const QString& systemFolder, const QString& programFolder);

// Creates "Downloads", "Logs" and "Temp" when missing and deletes every file in "Temp",
// read-only ones too. Failures are ignored.
void PrepareWorkingFolders(const QString& programFolder);

// The folders the session writes to that it cannot write to, found by creating a file in
// each: the program folder, then "Temp", "Downloads" and "Logs". A missing sub-folder counts
// only when the program folder is writable (else the program folder says it all).
QStringList UnwritableFolders(const QString& programFolder);
// Says once, at start, which folders cannot be written, in words the person can act on
// (through `ui`, which the command line turns into standard error), and logs it where it can.
// Nothing happens when every folder is writable. Returns the folders named.
QStringList TellUnwritableFolders(UserInteraction& ui, const QString& programFolder);

// The entry routine's folder rule: the command-line text with one separator appended unless
// it ends with one, when that folder holds at least one ordinary, non-hidden file;
// nullopt when the text is empty or the folder holds no such file.
std::optional<QString> FolderForReadDir(const QString& commandLine);

// The entry routine's command-line text: the arguments after the program name, joined with
// single spaces, so that a folder name with blanks given without quotes still arrives whole.
QString CommandLineText(const QStringList& argumentsAfterProgram);

}  // namespace quillbox
