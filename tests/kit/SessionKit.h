#pragma once

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "core/ProgramPaths.h"
#include "core/SessionContext.h"
#include "core/SessionLog.h"
#include "core/SessionSettings.h"
#include "core/SettingsStore.h"
#include "kit/ScriptedInteraction.h"
#include "kit/TempHome.h"

namespace quillbox::test {

// What a pipeline gets from the session, without the session: a fresh program folder with
// its working folders, the settings loaded from it, a scripted person, and every trace and
// event recorded in order. Tests of the layers below the session drive their code through
// context() and link nothing above it.
class SessionKit : private SessionEvents {
  public:
    // The program folder is the temporary home, or `programSubfolder` inside it (a path with
    // spaces, say).
    explicit SessionKit(const QString& programSubfolder = QString());
    SessionKit(const SessionKit&) = delete;
    SessionKit& operator=(const SessionKit&) = delete;

    // Valid for the kit's life; every call sees the kit's current values.
    SessionContext context();

    // The error log's text ("" when there is none).
    QString errorLog() const;

    TempHome home;
    ProgramPaths paths;
    SessionSettings settings;
    SessionValues values;
    SettingsStore store;
    ScriptedInteraction ui;
    QStringList traces;  // every LogDebug message, as the DebugMsg event carries it
    std::vector<std::pair<qint32, qint32>> sendProgress;
    std::vector<std::pair<qint32, QString>> zipProgress;
    SessionLog log;

  private:
    void raiseSendProgress(qint32 current, qint32 total) override;
    void raiseZipProgress(qint32 count, const QString& message) override;
};

}  // namespace quillbox::test
