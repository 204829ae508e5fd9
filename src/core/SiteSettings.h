#pragma once

#include <QSet>
#include <QString>
#include <span>
#include <vector>

#include "core/IniFile.h"
#include "core/SessionSettings.h"

namespace quillbox {

struct SettingKey;

// Where a loaded value came from.
enum class SettingOrigin {
    Station,     // the station's own Quillbox.ini, or the built-in default
    Site,        // the site file, since the station file does not set the key
    SiteLocked,  // locked by the site file: its value (or the default), whatever the station says
};

// The site-wide defaults of every station on a machine: $QUILLBOX_SITE_CONFIG, by default
// /etc/quillbox/Quillbox.ini, in the station file's format. A key it holds applies where the
// station's Quillbox.ini leaves the key out or empty. Keys named in its [LOCKED] section (their
// values do not matter) are the administrator's alone: the station file cannot change them,
// the settings dialog shows them read-only and a save never writes them.
//
// The per-person keys ("User ID", the FTP password) are never taken from the site file: the
// file is readable by every user of the machine.
class SiteSettings {
  public:
    static QString defaultPath();
    // $QUILLBOX_SITE_CONFIG when set (even empty: no site file), else defaultPath().
    static QString path();

    // Reads the site file at path(), keeping the values of `wanted` and the locked names.
    // A missing file means no site values; an unreadable one is reported in `failure()`.
    void read(std::span<const IniKeyName> wanted);
    const QString& failure() const { return failure_; }

    // The text to load for `key`: the station's own text, or the site's where the station
    // leaves it empty or the site locks it. Records where it came from.
    QString resolve(const SettingKey& key, const QString& stationText);

    // Called once loading is done: the values the load produced, to tell later whether a value
    // is still the site's and to put locked values back.
    void loaded(const SessionSettings& process, const SessionValues& object);

    SettingOrigin origin(const QString& key) const;
    bool isLocked(const QString& key) const;
    // The names of the locked keys that the table knows, in table order.
    QStringList lockedKeys() const;

    // Leaves out of a save what the station file must not get: locked keys, and values that
    // came from the site file and were not changed since.
    std::vector<IniEntry> stationEntries(std::vector<IniEntry> entries,
                                         const SessionSettings& process,
                                         const SessionValues& object) const;
    // Puts the values of locked keys back as loaded, whatever changed them in memory.
    void restoreLocked(SessionSettings& process, SessionValues& object) const;

  private:
    IniFile::Contents contents_;
    QSet<QString> locked_;    // case-folded key names
    QSet<QString> fromSite_;  // case-folded key names whose value came from the site
    SessionSettings loadedProcess_;
    SessionValues loadedObject_;
    QString failure_;
};

// Whether a key of the table may come from the site file at all.
bool siteMaySet(const SettingKey& key);

}  // namespace quillbox
