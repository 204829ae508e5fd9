#pragma once

#include <QSet>
#include <QString>
#include <span>
#include <vector>

#include "core/IniFile.h"
#include "core/SessionSettings.h"
#include "core/SiteFile.h"

namespace quillbox {

struct SettingKey;

// Where a loaded value came from.
enum class SettingOrigin {
    Station,     // the station's own Quillbox.ini, or the built-in default
    Site,        // the site file, since the station file does not set the key
    SiteLocked,  // locked by the site file: its value (or the default), whatever the station says
};

// The site-wide defaults of every station on a machine: /etc/quillbox/Quillbox.ini, in the
// station file's format. A key it holds applies where the station's Quillbox.ini leaves the
// key out or empty. Keys named in its [LOCKED] section (their values do not matter) are the
// administrator's alone: the station file cannot change them, the settings dialog and the
// window show them read-only and a save never writes them.
//
// $QUILLBOX_SITE_CONFIG may name a further file, read after the system's: it adds values and
// locks (for trying a site file out, and for tests) but can neither drop nor change what the
// system's file locks, since every user can set a variable.
//
// A file that anybody but root (or, for the further file, the user running the program) could
// write is refused whole, as is anything but a regular file of at most 1 MB: see SiteFile.h.
//
// The per-person keys ("User ID", the FTP password) are never taken from a site file: it is
// readable by every user of the machine.
class SiteSettings {
  public:
    // The system's site file.
    static QString systemPath();
    // Lets an in-process test stand in a file of its own for the system's (empty: back to
    // /etc). Deliberately no variable: anyone can set one for the programs.
    static void setSystemPathForTests(const QString& path);
    // $QUILLBOX_SITE_CONFIG; empty when unset or empty.
    static QString extraPath();

    // Reads the site files, keeping the values of `wanted` and the locked names. A missing
    // file means no site values; a refused or unreadable one is named in `refusals()`.
    void read(std::span<const IniKeyName> wanted);
    // Files not used, each with why: logged, and shown to the person at the start, since the
    // station then runs without its administrator's settings.
    const QStringList& refusals() const { return refusals_; }
    // Names in a [LOCKED] section that lock nothing (misspelled, unknown or a person's own
    // key), each with its file: logged, so that the administrator learns of it.
    const QStringList& ignoredLocks() const { return ignoredLocks_; }

    // The text to load for `key`: the station's own text, or the site's where the station
    // leaves it empty or the site locks it. Records where it came from.
    QString resolve(const SettingKey& key, const QString& stationText);

    // Called once loading is done: the values the load produced, to tell later whether a value
    // is still the inherited one and to put locked values back.
    void loaded(const SessionSettings& process, const SessionValues& object);

    SettingOrigin origin(const QString& key) const;
    bool isLocked(const QString& key) const;
    // The names of the locked keys that the table knows, in table order.
    QStringList lockedKeys() const;
    // The file that locks `key` (the first that does), for telling the person where it is
    // decided; empty when no file locks it.
    QString lockingFile(const QString& key) const;

    // Leaves out of a save what the station file must not get: locked keys, and values the
    // station's file did not set (the site's or the default) that were not changed since.
    std::vector<IniEntry> stationEntries(std::vector<IniEntry> entries,
                                         const SessionSettings& process,
                                         const SessionValues& object) const;
    // Puts the values of locked keys back as loaded, whatever changed them in memory.
    void restoreLocked(SessionSettings& process, SessionValues& object) const;

  private:
    struct Layer {
        QString path;
        IniFile::Contents contents;
        QSet<QString> locked;  // case-folded key names
    };
    void readLayer(const QString& path, SiteFileOwner owner, std::span<const IniKeyName> names);
    // The site's text for `key`: the system file's where it locks the key, else the last
    // file's that sets it.
    QString siteText(const SettingKey& key) const;

    std::vector<Layer> layers_;  // the system's file first
    QSet<QString> locked_;       // case-folded key names, of every layer
    QSet<QString> inherited_;    // case-folded key names the station's file did not set
    QSet<QString> fromSite_;     // those of them whose value came from a site file
    SessionSettings loadedProcess_;
    SessionValues loadedObject_;
    QStringList refusals_;
    QStringList ignoredLocks_;
};

// Whether a key of the table may come from the site file at all.
bool siteMaySet(const SettingKey& key);

}  // namespace quillbox
