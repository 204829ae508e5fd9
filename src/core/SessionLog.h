#pragma once

#include <QString>
#include <functional>

#include "core/ProgramPaths.h"
#include "core/UserInteraction.h"

namespace quillbox {

// The error log "Logs/Error.log": time stamp, number, description and procedure, tab
// separated. Opened for each line; every failure to write is swallowed.
void LogError(const ProgramPaths& paths, int number, const QString& description,
              const QString& procedure, qint32 extra = 0);

// The debug log and the DebugMsg event. The debug level is read at each call, so a change
// in the settings takes effect at once.
class SessionLog {
  public:
    SessionLog(ProgramPaths paths, std::function<qint32()> debugLevel,
               std::function<void(const QString&)> raiseDebugMsg);

    // Appends to "Logs/Debug.log" when debug logging is on; raises DebugMsg always.
    void LogDebug(const QString& message) const;
    // Appends to "Logs/Debug.log" when debug logging is on, and raises nothing: for lines meant
    // for the log rather than the person (a library's own messages). Safe on any thread.
    void LogDebugOnly(const QString& message) const;
    // Also sends the line to the system journal when `toJournal` says so at the time.
    void LogError(int number, const QString& description, const QString& procedure,
                  qint32 extra = 0) const;

    // The "LogToJournal" setting and the station's user ID, read at each error line.
    void setJournal(std::function<bool()> toJournal, std::function<QString()> userId);

    const ProgramPaths& paths() const { return paths_; }

  private:
    ProgramPaths paths_;
    std::function<qint32()> debugLevel_;
    std::function<void(const QString&)> raiseDebugMsg_;
    std::function<bool()> toJournal_;
    std::function<QString()> userId_;
};

// The message boxes shared by several operations.
// The box for a failed FTP call; `libraryText` is the FTP library's text for the code.
void ShowFTPError(UserInteraction& ui, int code, const QString& procedure,
                  const QString& libraryText);
QString ftpErrorText(int code, const QString& procedure, const QString& libraryText);

// The box with the FTP server's last response.
void ShowLastResponseInfo(UserInteraction& ui, int errorNumber, const QString& response);

// The box of an operation's general error path: "Error n (description) in procedure P of
// Class Module clsMain".
QString generalErrorText(int number, const QString& description, const QString& procedure);
void showGeneralError(UserInteraction& ui, int number, const QString& description,
                      const QString& procedure);

inline constexpr const char* kFtpErrorTitle = "VuzuvoRed";

}  // namespace quillbox
