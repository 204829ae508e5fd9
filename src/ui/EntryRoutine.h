#pragma once

#include <QStringList>
#include <memory>

#include "ui/frmTest.h"

namespace quillbox {

// The program's start: loads the main window (which creates the session), hands it the
// folder named on the command line when that folder holds an ordinary file, and shows it.
// When no FTP server or no User ID is set, the settings dialog follows at once, saying what
// to fill in.
// `argumentsAfterProgram` are the command line's words after the program name.
std::unique_ptr<frmTest> startMainWindow(const QStringList& argumentsAfterProgram);

}  // namespace quillbox
