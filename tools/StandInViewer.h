#pragma once

#include <QString>
#include <QStringList>

namespace quillbox::standin {

struct ViewerOptions {
    quint16 port = 0;
    QString aeTitle = QStringLiteral("VIEWER");
    bool refuse = false;      // the receiver refuses every association
    int responseDelayMs = 0;  // the receiver waits this long before each C-STORE response
    QString standInProgram;   // this program: "Viewer.exe" runs its receiver
};

// Creates a viewer folder: "Viewer2.ini" (listenport, q_localAET), the SQLite catalogue
// "Viewer.mdb" with its VIEW_Images view (a catalogue already there keeps its rows),
// "Images/", "Incoming/" and the program "Viewer.exe", which runs the receiver (see
// StandInReceiver.h) with these options and appends its log to "viewer.log". Throws
// std::runtime_error with the reason when anything fails.
void createViewerFolder(const QString& folder, const ViewerOptions& options);

// Takes one received file: moves it to "Images/<SOP Instance UID>.dcm" and adds or replaces
// its catalogue row. With `keepSource` the file is copied instead.
void catalogueImage(const QString& folder, const QString& file, bool keepSource);

}  // namespace quillbox::standin
