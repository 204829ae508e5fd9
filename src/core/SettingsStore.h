#pragma once

#include <QString>
#include <optional>
#include <span>
#include <variant>

#include "core/IniFile.h"
#include "core/ProgramPaths.h"
#include "core/SessionSettings.h"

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

inline constexpr const char* kSettingsSection = "GENERAL";

// Number readings of the settings file.
std::optional<qint32> readStrictNumber(const QString& text);
std::optional<qint32> readLeadingNumber(const QString& text);
std::optional<bool> readBoolean(const QString& text);

QString ScrambleText(const QString& text, const QString& key);
QString UnscrambleText(const QString& text, const QString& key);

// The settings file of the program folder and the viewer's settings file.
class SettingsStore {
  public:
    explicit SettingsStore(const ProgramPaths& paths);

    QString ReadSetting(const QString& section, const QString& key) const;
    // Callers do not look at the outcome; it is returned for tests.
    bool WriteSetting(const QString& section, const QString& key, const QString& value) const;
    bool WriteSetting(const QString& section, const QString& key, qint32 value) const;
    bool WriteSetting(const QString& section, const QString& key, bool value) const;

    // Reads the viewer's "Viewer2.ini" in the viewer folder `viewerFolder`.
    QString ReadViewerSetting(const QString& viewerFolder, const QString& section,
                              const QString& key) const;

    // Loads every key in the load order; "User ID" is copied into the FTP user name.
    void load(SessionSettings& process, SessionValues& object) const;
    // Writes the saved keys in the save order from the current values.
    void save(const SessionSettings& process, const SessionValues& object) const;

    const IniFile& file() const { return file_; }

  private:
    IniFile file_;
};

}  // namespace quillbox
