#pragma once

#include <QString>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/SecretKeeper.h"
#include "core/SessionError.h"
#include "core/SessionLog.h"
#include "core/SessionSettings.h"
#include "core/SiteSettings.h"
#include "core/UserInteraction.h"

namespace quillbox {

enum class SettingType {
    Text,
    Number,           // 32-bit signed
    Boolean,          // written "True"/"False"
    BooleanAsNumber,  // written "1"/"0"
    Scrambled,        // text stored through ScrambleText with the scrambling key
};
enum class NumberReading { NotANumber, Strict, LeadingNumber };
enum class SettingFile { Program, Viewer };

using SettingField =
    std::variant<QString SessionSettings::*, qint32 SessionSettings::*, bool SessionSettings::*,
                 QString SessionValues::*, qint32 SessionValues::*, bool SessionValues::*>;

// One key of the settings files: where it lives, how it is encoded, which value it backs and
// its positions in the load and save orders (0: not loaded at start / never saved).
struct SettingKey {
    const char* section;
    const char* key;
    SettingType type;
    NumberReading reading;
    SettingField field;
    int loadOrder;
    int saveOrder;
    SettingFile file = SettingFile::Program;
    // Built-in values moved into the file: an empty or missing value keeps the default.
    bool keepDefaultWhenEmpty = false;
};

// All keys in one table, in file order of no importance; the orders are columns.
std::span<const SettingKey> settingKeys();

// The keys whose values open something (the FTP password, the common package password, the
// catalogue's password, the key the FTP password is scrambled with): never shown or logged.
bool isSecretSetting(const SettingKey& key);

// A key's value as the settings file spells it ("True", "1", the text); a secret only as
// "(set)" or "(not set)", never its text.
QString settingShownText(const SettingKey& key, const SessionSettings& process,
                         const SessionValues& object);

inline constexpr const char* kSettingsSection = "GENERAL";

// Number readings of the settings file. A number beyond the 32-bit range reads as the
// nearest 32-bit number, so that it stays out of range for every key that checks its range
// (a port of 99999999999 is refused as 70000 is) instead of turning into the default.
std::optional<qint32> readStrictNumber(const QString& text);
std::optional<qint32> readLeadingNumber(const QString& text);
// The numbers these readings see before they are fitted into 32 bits (a number beyond that
// range becomes the nearest 32-bit one), for front ends that refuse such a value instead.
std::optional<double> readStrictValue(const QString& text);
double readLeadingValue(const QString& text);
bool fitsInt32(double value);
std::optional<bool> readBoolean(const QString& text);

QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& text, const QString& key);

// Why `password` cannot be stored scrambled with `key` so that it reads back unchanged (its
// scrambled form holds a line break, NUL, or a blank at either end, or a character the
// scrambling cannot carry); nullopt when it can.
std::optional<QString> passwordStoreRefusal(const QString& password, const QString& key);

// What WriteSettings did besides writing.
struct SettingsSaveReport {
    std::optional<SessionError> fileError;  // nothing was written
    std::vector<IniRefusal> refused;        // values left out; the others were written
    // Set when the FTP password was not stored (the key was emptied instead): why.
    std::optional<QString> passwordNotStored;
};

// The settings file of the program folder and the viewer's settings file.
//
// A write that fails leaves the file as it was and the value in memory, and goes to the
// error log; in particular a settings file that exists but cannot be read is never written,
// since the write would replace everything in it by the one key.
class SettingsStore {
  public:
    // Error-log lines go through `log` when given (so that they reach the journal as every
    // other line does; it must outlive the store), else straight to the program folder's
    // error log.
    explicit SettingsStore(const ProgramPaths& paths, const SessionLog* log = nullptr);

    QString ReadSetting(const QString& section, const QString& key) const;
    // Callers do not look at the outcome; it is returned for tests.
    bool WriteSetting(const QString& section, const QString& key, const QString& value) const;
    bool WriteSetting(const QString& section, const QString& key, qint32 value) const;
    bool WriteSetting(const QString& section, const QString& key, bool value) const;

    // Reads the viewer's "Viewer2.ini" in the viewer folder `viewerFolder`. An empty folder
    // means there is no viewer, so no viewer settings: "".
    QString ReadViewerSetting(const QString& viewerFolder, const QString& section,
                              const QString& key) const;

    // Loads every key in the load order, reading each file once; "User ID" is copied into
    // the FTP user name.
    void load(SessionSettings& process, SessionValues& object) const;
    // Writes the saved keys in the save order from the current values, with one rewrite of
    // the file. A password that would not read back is not stored: its key is emptied, so
    // the next start asks for it.
    SettingsSaveReport save(const SessionSettings& process, const SessionValues& object) const;
    // The same, and tells the person when the password was not stored, and why.
    SettingsSaveReport save(const SessionSettings& process, const SessionValues& object,
                            UserInteraction& ui) const;

    const IniFile& file() const { return file_; }
    // The site-wide layer as the last load found it: where each value came from, the locks.
    const SiteSettings& site() const { return site_; }

    // Where a remembered FTP password goes before the file (the desktop keyring, which only
    // the session can reach); none: the file alone. The keeper must outlive the store.
    void setPasswordKeeper(SecretKeeper* keeper) { passwordKeeper_ = keeper; }
    SecretKeeper* passwordKeeper() const { return passwordKeeper_; }

  private:
    // A common password that packages cannot carry as it is: logged and left unused.
    void refuseUnusablePassword(SessionSettings& process) const;
    void logError(int number, const QString& description, const QString& procedure) const;

    ProgramPaths paths_;
    const SessionLog* log_;
    IniFile file_;
    // Filled by load(), which is const to its callers: the site file is part of the reading.
    mutable SiteSettings site_;
    SecretKeeper* passwordKeeper_ = nullptr;
};

// What the person is told when the FTP password was not stored; `why` from the report.
QString passwordNotStoredMessage(const QString& why);

}  // namespace quillbox
