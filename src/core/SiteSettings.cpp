#include "core/SiteSettings.h"

#include <QFile>
#include <variant>

#include "core/SettingsStore.h"

namespace quillbox {
namespace {

const QString kLockedSection = QStringLiteral("LOCKED");

QString folded(const char* name) {
    return QString::fromLatin1(name).toCaseFolded();
}

const SettingKey* tableKey(const QString& section, const QString& key) {
    for (const SettingKey& entry : settingKeys()) {
        if (entry.file == SettingFile::Program &&
            section.compare(QLatin1String(entry.section), Qt::CaseInsensitive) == 0 &&
            key.compare(QLatin1String(entry.key), Qt::CaseInsensitive) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

}  // namespace

bool siteMaySet(const SettingKey& key) {
    // The station's person and their password are each station's own; a password in a file
    // every user may read would be no secret.
    return key.file == SettingFile::Program && key.type != SettingType::Scrambled &&
           QLatin1String(key.key) != QLatin1String("User ID");
}

QString SiteSettings::defaultPath() {
    return QStringLiteral("/etc/quillbox/Quillbox.ini");
}

QString SiteSettings::path() {
    if (qEnvironmentVariableIsSet("QUILLBOX_SITE_CONFIG")) {
        return qEnvironmentVariable("QUILLBOX_SITE_CONFIG");
    }
    return defaultPath();
}

void SiteSettings::read(std::span<const IniKeyName> wanted) {
    *this = SiteSettings();
    const QString file = path();
    if (file.isEmpty()) {
        return;
    }
    std::vector<IniKeyName> names(wanted.begin(), wanted.end());
    for (const SettingKey& key : settingKeys()) {
        if (siteMaySet(key)) {
            names.push_back(IniKeyName{kLockedSection, QString::fromLatin1(key.key)});
        }
    }
    contents_ = IniFile(file).load(names);
    if (contents_.status() == TextFileRead::Status::Unreadable) {
        failure_ = file + QStringLiteral(" cannot be read (") + contents_.failure() +
                   QStringLiteral("); no site-wide setting applies");
        return;
    }
    for (const SettingKey& key : settingKeys()) {
        if (siteMaySet(key) && contents_.contains(kLockedSection, QString::fromLatin1(key.key))) {
            locked_.insert(folded(key.key));
        }
    }
}

QString SiteSettings::resolve(const SettingKey& key, const QString& stationText) {
    if (!siteMaySet(key)) {
        return stationText;
    }
    const QString siteText =
        contents_.read(QString::fromLatin1(key.section), QString::fromLatin1(key.key));
    if (locked_.contains(folded(key.key))) {
        return siteText;
    }
    // An empty value counts as not set: a station saved before the site file existed holds
    // every saved key, most of them empty.
    if (stationText.isEmpty() && !siteText.isEmpty()) {
        fromSite_.insert(folded(key.key));
        return siteText;
    }
    return stationText;
}

void SiteSettings::loaded(const SessionSettings& process, const SessionValues& object) {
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

QStringList SiteSettings::lockedKeys() const {
    QStringList names;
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
    std::erase_if(entries, [&](const IniEntry& entry) {
        const SettingKey* key = tableKey(entry.section, entry.key);
        if (key == nullptr || !siteMaySet(*key)) {
            return false;
        }
        const QString name = folded(key->key);
        if (locked_.contains(name)) {
            return true;
        }
        if (!fromSite_.contains(name)) {
            return false;
        }
        // Still the site's value: left out, so a later change of the site file reaches it.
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
