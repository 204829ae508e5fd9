#include "core/SettingsStore.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "support/AnsiText.h"

namespace quillbox {
namespace {

using S = SessionSettings;
using V = SessionValues;
using T = SettingType;
using R = NumberReading;

// The keys of "Quillbox.ini" (and the one key read from the viewer's "Viewer2.ini").
// loadOrder: position at session start (negative: before all others, 0: read on demand);
// saveOrder: position in WriteSettings (0: never written by it).
const std::array<SettingKey, 28> kKeys = {{
    // Values that used to be built in; read before anything that depends on them.
    {"GENERAL", "ScrambleKey", T::Text, R::NotANumber, &S::ScrambleKey, -4, 0, SettingFile::Program,
     true},
    {"GENERAL", "CommonPassword", T::Text, R::NotANumber, &S::CommonPassword, -3, 0,
     SettingFile::Program, true},
    {"GENERAL", "ViewerDBUser", T::Text, R::NotANumber, &S::ViewerDBUser, -2, 0,
     SettingFile::Program, true},
    {"GENERAL", "ViewerDBPassword", T::Text, R::NotANumber, &S::ViewerDBPassword, -1, 0,
     SettingFile::Program, true},

    {"GENERAL", "FTPAddress", T::Text, R::NotANumber, &V::FTPAddress, 1, 1},
    {"GENERAL", "FTPort", T::Number, R::LeadingNumber, &V::FTPPort, 2, 2},
    {"GENERAL", "FTPUploadDir", T::Text, R::NotANumber, &V::FTPUploadDir, 3, 3},
    {"GENERAL", "WWWForDownload", T::Text, R::NotANumber, &V::WWWToDownload, 4, 4},
    {"GENERAL", "ShowDownloadInfo", T::Boolean, R::NotANumber, &S::ShowDownloadInfo, 5, 6},
    {"GENERAL", "GeneratePass", T::Number, R::Strict, &S::GeneratePassword, 6, 8},
    {"GENERAL", "MakeCAEFiles", T::Boolean, R::NotANumber, &V::MakeCAEFiles, 7, 7},
    {"VIEWER", "Database Path", T::Text, R::NotANumber, &S::ViewerDBPath, 8, 5},
    {"GENERAL", "AutoMail", T::Boolean, R::NotANumber, &S::AutoMail, 9, 9},
    {"GENERAL", "Subject", T::Text, R::NotANumber, &V::MessageSubject, 10, 0},
    {"GENERAL", "FTPPass", T::Scrambled, R::NotANumber, &V::UserPass, 11, 10},
    {"query_scu", "q_localAET", T::Text, R::NotANumber, &S::LocalAET, 12, 0, SettingFile::Viewer},
    {"GENERAL", "User ID", T::Text, R::NotANumber, &S::UserID, 13, 11},
    {"GENERAL", "AutoPass", T::Number, R::Strict, &S::AutoGeneratePass, 14, 12},
    {"GENERAL", "Debug", T::Number, R::LeadingNumber, &S::Debug, 15, 13},
    {"GENERAL", "ShowAddressBook", T::Boolean, R::NotANumber, &S::ShowAddressBook, 16, 14},
    {"GENERAL", "Not anonymize", T::BooleanAsNumber, R::NotANumber, &V::NotAnonymize, 17, 15},
    // The maker's addresses quoted in the download message.
    {"GENERAL", "ViewerInstallerURL", T::Text, R::NotANumber, &S::ViewerInstallerAddress, 18, 0},
    {"GENERAL", "ManualGermanURL", T::Text, R::NotANumber, &S::ManualGermanAddress, 19, 0},
    {"GENERAL", "ManualEnglishURL", T::Text, R::NotANumber, &S::ManualEnglishAddress, 20, 0},

    // Added settings: read at start, written only by hand.
    {"GENERAL", "LegacyHexUIDs", T::Boolean, R::NotANumber, &S::LegacyHexUIDs, 30, 0},
    {"GENERAL", "DeidentificationProfile", T::Text, R::NotANumber, &S::DeidentificationProfile, 31,
     0},
    {"GENERAL", "FTPSecurity", T::Text, R::NotANumber, &V::FTPSecurity, 32, 0, SettingFile::Program,
     true},
    {"GENERAL", "TransferRetries", T::Number, R::Strict, &V::TransferRetries, 33, 0,
     SettingFile::Program, true},
}};

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

std::optional<qint32> roundToInt32(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    // Halves go to the even neighbour, as the classic conversion rounds.
    const double rounded = std::nearbyint(value);
    if (rounded < double(std::numeric_limits<qint32>::min()) ||
        rounded > double(std::numeric_limits<qint32>::max())) {
        return std::nullopt;
    }
    return qint32(rounded);
}

std::optional<double> parseWholeNumber(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

QString convertBytes(const QString& text, const QString& key, int sign) {
    if (key.isEmpty()) {
        return text;
    }
    const QByteArray input = toAnsi(text);
    const QByteArray keyBytes = toAnsi(key);
    const qsizetype keyLength = keyBytes.size();
    QByteArray output(input.size(), '\0');
    for (qsizetype i = 0; i < input.size(); ++i) {
        // Position i (from 1) pairs with key position (i mod L) + 1: the first character
        // with the key's second one.
        const qsizetype position = i + 1;
        const int k = static_cast<unsigned char>(keyBytes.at(position % keyLength));
        const int c = static_cast<unsigned char>(input.at(i));
        output[i] = char((c + sign * k + 256) % 256);
    }
    return fromAnsi(output);
}

}  // namespace

std::span<const SettingKey> settingKeys() {
    return kKeys;
}

std::optional<qint32> readStrictNumber(const QString& text) {
    const auto value = parseWholeNumber(text);
    return value ? roundToInt32(*value) : std::nullopt;
}

std::optional<qint32> readLeadingNumber(const QString& text) {
    // The classic leading-number reading skips blanks, tabs and line feeds anywhere.
    QString compact = text;
    compact.remove(QRegularExpression(QStringLiteral("[ \\t\\n\\r]")));
    static const QRegularExpression leading(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eEdD][+-]?\\d+)?"));
    const QRegularExpressionMatch match = leading.match(compact);
    if (!match.hasMatch()) {
        return 0;
    }
    QString number = match.captured(0);
    number.replace(u'd', u'e').replace(u'D', u'e');
    bool ok = false;
    const double value = QLocale::c().toDouble(number, &ok);
    return ok ? roundToInt32(value) : std::optional<qint32>(0);
}

std::optional<bool> readBoolean(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (trimmed.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    const auto number = parseWholeNumber(trimmed);
    if (!number) {
        return std::nullopt;
    }
    return *number != 0.0;
}

QString ScrambleText(const QString& text, const QString& key) {
    return convertBytes(text, key, 1);
}

QString UnscrambleText(const QString& text, const QString& key) {
    return convertBytes(text, key, -1);
}

SettingsStore::SettingsStore(const ProgramPaths& paths) : file_(paths.settingsFile()) {}

QString SettingsStore::ReadSetting(const QString& section, const QString& key) const {
    return file_.read(section, key);
}

bool SettingsStore::WriteSetting(const QString& section, const QString& key,
                                 const QString& value) const {
    return file_.write(section, key, value);
}

bool SettingsStore::WriteSetting(const QString& section, const QString& key, qint32 value) const {
    return file_.write(section, key, QString::number(value));
}

bool SettingsStore::WriteSetting(const QString& section, const QString& key, bool value) const {
    return file_.write(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

QString SettingsStore::ReadViewerSetting(const QString& viewerFolder, const QString& section,
                                         const QString& key) const {
    return IniFile(QDir::toNativeSeparators(viewerFolder + QStringLiteral("/Viewer2.ini")))
        .read(section, key);
}

void SettingsStore::load(SessionSettings& process, SessionValues& object) const {
    std::vector<const SettingKey*> order;
    for (const SettingKey& key : kKeys) {
        if (key.loadOrder != 0) {
            order.push_back(&key);
        }
    }
    std::sort(order.begin(), order.end(),
              [](const SettingKey* a, const SettingKey* b) { return a->loadOrder < b->loadOrder; });

    for (const SettingKey* key : order) {
        const QString section = QString::fromLatin1(key->section);
        const QString name = QString::fromLatin1(key->key);
        QString text = key->file == SettingFile::Viewer
                           ? ReadViewerSetting(process.ViewerDBPath, section, name)
                           : ReadSetting(section, name);
        if (key->keepDefaultWhenEmpty && text.isEmpty()) {
            continue;
        }
        if (key->type == SettingType::Scrambled) {
            text = UnscrambleText(text, process.ScrambleKey);
        }
        std::visit(Overloaded{
                       [&](QString SessionSettings::*f) { process.*f = text; },
                       [&](QString SessionValues::*f) { object.*f = text; },
                       [&](qint32 SessionSettings::*f) {
                           const auto n = key->reading == NumberReading::Strict
                                              ? readStrictNumber(text)
                                              : readLeadingNumber(text);
                           if (n)
                               process.*f = *n;
                       },
                       [&](qint32 SessionValues::*f) {
                           const auto n = key->reading == NumberReading::Strict
                                              ? readStrictNumber(text)
                                              : readLeadingNumber(text);
                           if (n)
                               object.*f = *n;
                       },
                       [&](bool SessionSettings::*f) {
                           if (const auto b = readBoolean(text))
                               process.*f = *b;
                       },
                       [&](bool SessionValues::*f) {
                           if (const auto b = readBoolean(text))
                               object.*f = *b;
                       },
                   },
                   key->field);
        if (name == QLatin1String("User ID")) {
            object.UserName = process.UserID;
        }
    }
}

void SettingsStore::save(const SessionSettings& process, const SessionValues& object) const {
    std::vector<const SettingKey*> order;
    for (const SettingKey& key : kKeys) {
        if (key.saveOrder != 0) {
            order.push_back(&key);
        }
    }
    std::sort(order.begin(), order.end(),
              [](const SettingKey* a, const SettingKey* b) { return a->saveOrder < b->saveOrder; });

    for (const SettingKey* key : order) {
        const QString section = QString::fromLatin1(key->section);
        const QString name = QString::fromLatin1(key->key);
        const auto textOf = [&](auto value) -> QString {
            using Value = decltype(value);
            if constexpr (std::is_same_v<Value, QString>) {
                return key->type == SettingType::Scrambled
                           ? ScrambleText(value, process.ScrambleKey)
                           : value;
            } else if constexpr (std::is_same_v<Value, bool>) {
                if (key->type == SettingType::BooleanAsNumber) {
                    return value ? QStringLiteral("1") : QStringLiteral("0");
                }
                return value ? QStringLiteral("True") : QStringLiteral("False");
            } else {
                return QString::number(value);
            }
        };
        const QString text =
            std::visit(Overloaded{
                           [&](auto SessionSettings::*f) { return textOf(process.*f); },
                           [&](auto SessionValues::*f) { return textOf(object.*f); },
                       },
                       key->field);
        WriteSetting(section, name, text);
    }
}

}  // namespace quillbox
