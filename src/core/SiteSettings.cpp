/*
 * Layers the site files under the station's own settings and records, per key, where each loaded
 * value came from. read() must come first: it resets the object, then parses the system file and
 * the optional further file into layers_, gathering locks and messages. While loading, resolve()
 * is called once per key with the station's text, and loaded() then snapshots the result.
 * stationEntries() and restoreLocked() compare against or copy from that snapshot.
 */
#include "core/SiteSettings.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <variant>

#include "core/SettingsStore.h"

namespace quillbox {
namespace {

const QString kLockedSection = QStringLiteral("LOCKED");

// Every set of names here holds this case-folded form, so names that differ only in case match.
QString folded(const char* name) {
    return QString::fromLatin1(name).toCaseFolded();
}

// A key of the program's settings file; an empty `section` matches any section.
const SettingKey* tableKey(const QString& section, const QString& key) {
    // Walks the table in order; the first matching key of the program's file wins, and it is
    // returned as a pointer into the table.
    for (const SettingKey& entry : settingKeys()) {
        if (entry.file == SettingFile::Program &&
            (section.isEmpty() ||
             section.compare(QLatin1String(entry.section), Qt::CaseInsensitive) == 0) &&
            key.compare(QLatin1String(entry.key), Qt::CaseInsensitive) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// Set by tests only.
QString& systemPathOverride() {
    static QString path;
    return path;
}

// Merges the lambdas into one visitor, so std::visit picks the lambda by the class that the key's
// member pointer belongs to.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace

bool siteMaySet(const SettingKey& key) {
    // The station's person, their logins and their password are each station's own; a
    // password in a file every user may read would be no secret.
    static const QLatin1String personal[] = {QLatin1String("User ID"), QLatin1String("LoginName"),
                                             QLatin1String("SSHKeyFile")};
    // Keys of other files, Scrambled keys and the three listed names are refused; the names are
    // compared exactly as the table spells them.
    return key.file == SettingFile::Program && key.type != SettingType::Scrambled &&
           std::find(std::begin(personal), std::end(personal), QLatin1String(key.key)) ==
               std::end(personal);
}

QString SiteSettings::systemPath() {
    const QString& chosen = systemPathOverride();
    return chosen.isEmpty() ? QStringLiteral("/etc/quillbox/Quillbox.ini") : chosen;
}

void SiteSettings::setSystemPathForTests(const QString& path) {
    systemPathOverride() = path;
}

QString SiteSettings::extraPath() {
    return qEnvironmentVariable("QUILLBOX_SITE_CONFIG");
}

// Because it starts from a fresh object, a second read keeps no earlier layer, lock, origin or
// message.
void SiteSettings::read(std::span<const IniKeyName> wanted) {
    *this = SiteSettings();
    std::vector<IniKeyName> names(wanted.begin(), wanted.end());
    // Every name of the section, so that one that locks nothing can be told.
    names.push_back(IniKeyName{kLockedSection, QString()});
    // The system file is read first, so it is layers_[0], and siteText and lockingFile find its
    // locks before the further file's.
    readLayer(systemPath(), SiteFileOwner::RootOnly, names);
    const QString extra = extraPath();
    // The same file named twice is read only once, so its locks and messages are not doubled.
    if (!extra.isEmpty() &&
        QFileInfo(extra).absoluteFilePath() != QFileInfo(systemPath()).absoluteFilePath()) {
        readLayer(extra, SiteFileOwner::RootOrCurrentUser, names);
    }
}

void SiteSettings::readLayer(const QString& path, SiteFileOwner owner,
                             std::span<const IniKeyName> names) {
    const SiteFileRead file = readSiteFile(path, owner);
    if (file.status == SiteFileRead::Status::Missing) {
        return;
    }
    if (file.status == SiteFileRead::Status::Refused) {
        refusals_ << file.refusal + QStringLiteral("; no setting of it applies");
        return;
    }
    Layer layer{path, IniFile(path).parse(file.bytes, names), {}};
    for (const QString& name : layer.contents.keys(kLockedSection)) {
        const SettingKey* key = tableKey(QString(), name);
        // Each name is looked up in every section of the table. An unknown name, or one that
        // siteMaySet refuses such as "User ID", is reported and locks nothing.
        if (key == nullptr || !siteMaySet(*key)) {
            ignoredLocks_ << path + QStringLiteral(": [LOCKED] names \"") + name +
                                 (key == nullptr
                                      ? QStringLiteral("\", which is no setting; it locks nothing")
                                      : QStringLiteral("\", which each person sets alone; it "
                                                       "locks nothing"));
            continue;
        }
        // Stored in the table's spelling, case-folded, both in this layer's set and in the set
        // shared by all layers.
        layer.locked.insert(folded(key->key));
        locked_.insert(folded(key->key));
    }
    layers_.push_back(std::move(layer));
}

// Example for a key K with the system file setting K=a and the further file K=b. With no locks the
// result is b. If the system file locks K, the result is a, even when a is empty. If only the
// further file locks K, the result is b.
QString SiteSettings::siteText(const SettingKey& key) const {
    const QString section = QString::fromLatin1(key.section);
    const QString name = QString::fromLatin1(key.key);
    QString text;
    for (const Layer& layer : layers_) {
        const QString value = layer.contents.read(section, name);
        if (layer.locked.contains(folded(key.key))) {
            return value;
        }
        if (!value.isEmpty()) {
            text = value;
        }
    }
    return text;
}

QString SiteSettings::resolve(const SettingKey& key, const QString& stationText) {
    // An empty value counts as not set: a station saved before the site file existed holds
    // every saved key, most of them empty.
    if (stationText.isEmpty()) {
        // Recorded before the siteMaySet check, so a personal key left empty also counts as
        // inherited and is not saved back unchanged.
        inherited_.insert(folded(key.key));
    }
    if (!siteMaySet(key)) {
        return stationText;
    }
    const QString site = siteText(key);
    // A locked key takes the site text even when that text is empty, and the station's text is
    // dropped.
    if (locked_.contains(folded(key.key))) {
        return site;
    }
    if (stationText.isEmpty() && !site.isEmpty()) {
        // Marked only when the site supplied text; an empty station value with no site text stays
        // Station.
        fromSite_.insert(folded(key.key));
        return site;
    }
    return stationText;
}

void SiteSettings::loaded(const SessionSettings& process, const SessionValues& object) {
    // These copies are the baseline for stationEntries and restoreLocked.
    loadedProcess_ = process;
    loadedObject_ = object;
}

SettingOrigin SiteSettings::origin(const QString& key) const {
    const QString name = key.toCaseFolded();
    if (locked_.contains(name)) {
        return SettingOrigin::SiteLocked;
    }
    return fromSite_.contains(name) ? SettingOrigin::Site : SettingOrigin::Station;
}

bool SiteSettings::isLocked(const QString& key) const {
    return locked_.contains(key.toCaseFolded());
}

QString SiteSettings::lockingFile(const QString& key) const {
    const QString name = key.toCaseFolded();
    // Walks the layers in read order, so the system file is named when both files lock the key.
    for (const Layer& layer : layers_) {
        if (layer.locked.contains(name)) {
            return layer.path;
        }
    }
    return {};
}

QStringList SiteSettings::lockedKeys() const {
    QStringList names;
    // Walks the table rather than locked_, which gives table order and the table's spelling.
    for (const SettingKey& key : settingKeys()) {
        if (locked_.contains(folded(key.key))) {
            names << QString::fromLatin1(key.key);
        }
    }
    return names;
}

std::vector<IniEntry> SiteSettings::stationEntries(std::vector<IniEntry> entries,
                                                   const SessionSettings& process,
                                                   const SessionValues& object) const {
    // Removes locked keys, and inherited keys whose value still equals the loaded snapshot;
    // entries the table does not know are kept. Example: a key inherited as x and still x is
    // dropped, but once changed to y it differs from the snapshot and is saved.
    std::erase_if(entries, [&](const IniEntry& entry) {
        const SettingKey* key = tableKey(entry.section, entry.key);
        if (key == nullptr) {
            return false;
        }
        const QString name = folded(key->key);
        if (locked_.contains(name) && siteMaySet(*key)) {
            return true;
        }
        if (!inherited_.contains(name)) {
            return false;
        }
        // Still the inherited value: left out, so a later change of the site file (or of
        // the program's default) reaches the station.
        return std::visit(
            Overloaded{
                [&](auto SessionSettings::*f) { return process.*f == loadedProcess_.*f; },
                [&](auto SessionValues::*f) { return object.*f == loadedObject_.*f; },
            },
            key->field);
    });
    return entries;
}

void SiteSettings::restoreLocked(SessionSettings& process, SessionValues& object) const {
    // Each locked key's field is copied back from the snapshot taken by loaded().
    for (const SettingKey& key : settingKeys()) {
        if (!locked_.contains(folded(key.key))) {
            continue;
        }
        std::visit(Overloaded{
                       [&](auto SessionSettings::*f) { process.*f = loadedProcess_.*f; },
                       [&](auto SessionValues::*f) { object.*f = loadedObject_.*f; },
                   },
                   key.field);
    }
}

}  // namespace quillbox
