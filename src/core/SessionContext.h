#pragma once

#include <QString>

#include "core/ProgramPaths.h"
#include "core/SessionLog.h"
#include "core/SessionSettings.h"
#include "core/SettingsStore.h"
#include "core/UserInteraction.h"

namespace quillbox {

// The session's events to the window. Raise them on the session's thread only: the window
// receives them synchronously, in the order raised.
class SessionEvents {
  public:
    virtual ~SessionEvents() = default;
    virtual void raiseSendProgress(qint32 current, qint32 total) = 0;
    virtual void raiseZipProgress(qint32 count, const QString& message) = 0;
};

// What the pipelines of the session need from it. Owned by clsMain; valid for its life.
struct SessionContext {
    const ProgramPaths& paths;
    SessionSettings& settings;
    SessionValues& values;
    const SettingsStore& store;
    const SessionLog& log;
    UserInteraction& ui;
    SessionEvents& events;
};

}  // namespace quillbox
