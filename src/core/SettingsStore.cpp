/*
 * Maps the settings file's keys onto SessionSettings and SessionValues fields through one table,
 * and reads, converts and writes them. Each SettingKey names its section, key, type, number
 * reading and a member pointer. load sorts keys by loadOrder, reads the program file and, when
 * first needed, the viewer's file, lets site_ resolve each value, then unscrambles and assigns it.
 * save sorts by saveOrder, turns fields into texts with storedText, passes them through
 * site_.stationEntries and writes them in one call, reporting refused keys and a password that
 * could not be stored.
 */
#include "core/SettingsStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "core/PackagePassword.h"
#include "core/SessionLog.h"
#include "core/ViewerFolder.h"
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
// Sized by its initializer, so that adding a key touches only its own lines.
const auto kKeys = std::to_array<SettingKey>({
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
    {"GENERAL", "DeidentificationOptions", T::Text, R::NotANumber, &S::DeidentificationOptions, 50,
     0},
    {"GENERAL", "BurnedInAnnotation", T::Text, R::NotANumber, &S::BurnedInAnnotation, 51, 0},
    {"GENERAL", "BlackoutRules", T::Text, R::NotANumber, &S::BlackoutRules, 52, 0},
    {"GENERAL", "FTPSecurity", T::Text, R::NotANumber, &V::FTPSecurity, 32, 0, SettingFile::Program,
     true},
    {"GENERAL", "TransferRetries", T::Number, R::Strict, &V::TransferRetries, 33, 0,
     SettingFile::Program, true},
    {"GENERAL", "LogToJournal", T::Boolean, R::NotANumber, &S::LogToJournal, 38, 0},
    {"GENERAL", "PackageCipher", T::Text, R::NotANumber, &V::PackageCipher, 34, 0,
     SettingFile::Program, true},
    {"GENERAL", "TransferProtocol", T::Text, R::NotANumber, &V::TransferProtocol, 35, 0,
     SettingFile::Program, true},
    {"GENERAL", "LoginName", T::Text, R::NotANumber, &V::LoginName, 36, 0},
    {"GENERAL", "SSHKeyFile", T::Text, R::NotANumber, &V::SSHKeyFile, 37, 0},

    // Where received images go over DICOM.
    {"DICOM", "DestinationHost", T::Text, R::NotANumber, &S::DestinationHost, 40, 40},
    {"DICOM", "DestinationPort", T::Number, R::Strict, &S::DestinationPort, 41, 41,
     SettingFile::Program, true},
    {"DICOM", "DestinationAETitle", T::Text, R::NotANumber, &S::DestinationAETitle, 42, 42},
    {"DICOM", "OwnAETitle", T::Text, R::NotANumber, &S::OwnAETitle, 43, 43, SettingFile::Program,
     true},
    {"DICOM", "ViewerCommand", T::Text, R::NotANumber, &S::ViewerCommand, 44, 44},
    {"DICOM", "Timeout", T::Number, R::Strict, &S::DicomTimeout, 45, 45, SettingFile::Program,
     true},

    {"GENERAL", "GeneratedPasswordLength", T::Number, R::Strict, &S::GeneratedPasswordLength, 53, 0,
     SettingFile::Program, true},
    // The PACS studies come from, and the station's own storage port and inbox.
    {"PACS", "Host", T::Text, R::NotANumber, &S::PacsHost, 60, 0},
    {"PACS", "Port", T::Number, R::Strict, &S::PacsPort, 61, 0, SettingFile::Program, true},
    {"PACS", "AETitle", T::Text, R::NotANumber, &S::PacsAETitle, 62, 0},
    {"PACS", "Retrieve", T::Text, R::NotANumber, &S::PacsRetrieve, 63, 0, SettingFile::Program,
     true},
    {"DICOM", "OwnPort", T::Number, R::Strict, &S::OwnPort, 64, 0, SettingFile::Program, true},
    {"DICOM", "AcceptFrom", T::Text, R::NotANumber, &S::AcceptFrom, 65, 0},
    {"DICOM", "AutoSendTo", T::Text, R::NotANumber, &S::AutoSendTo, 66, 0},
    {"DICOM", "StudyQuietSeconds", T::Number, R::Strict, &S::StudyQuietSeconds, 67, 0,
     SettingFile::Program, true},

    // Written by the settings dialog itself, and only when changed there.
    {"GENERAL", "CompressImages", T::Text, R::NotANumber, &S::CompressImages, 50, 0,
     SettingFile::Program, true},
});

// Joins lambdas into one callable for std::visit, so each alternative of SettingKey::field picks
// the lambda whose member-pointer type matches.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};

// Beyond the 32-bit range (infinity too) a number becomes the nearest 32-bit number: it
// stays out of every range a key checks, rather than turning into the key's default.
qint32 roundToInt32(double value) {
    // Halves go to the even neighbour, as the classic conversion rounds.
    const double rounded = std::nearbyint(value);
    // Clamps rather than casting, since casting an out-of-range double to qint32 is undefined:
    // 3e10 gives 2147483647, and -infinity gives -2147483648.
    if (rounded <= double(std::numeric_limits<qint32>::min())) {
        return std::numeric_limits<qint32>::min();
    }
    if (rounded >= double(std::numeric_limits<qint32>::max())) {
        return std::numeric_limits<qint32>::max();
    }
    return qint32(rounded);
}

// A decimal number in the C locale, possibly with an exponent; one too large for a double
// is infinity, never a failure.
std::optional<double> parseNumber(const QString& text) {
    // Used only when QLocale rejects the text or gives a value that is not finite. It allows
    // digits with an optional point and exponent, so "1e400" still reads, while texts such as
    // "inf" or "nan" give none.
    static const QRegularExpression number(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    // Blanks around the number are allowed: " 12 " reads as 12.
    const QString trimmed = text.trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(trimmed, &ok);
    if (ok && std::isfinite(value)) {
        return value;
    }
    // Reached for text QLocale would not turn into a finite value; only text of the pattern's form
    // goes on to strtod.
    if (!number.match(trimmed).hasMatch()) {
        return std::nullopt;
    }
    const QByteArray latin = trimmed.toLatin1();
    return std::strtod(latin.constData(), nullptr);  // overflows to +-HUGE_VAL
}

// Adds the key's bytes to the text's bytes (sign 1), or subtracts them (sign -1), modulo 256.
// ScrambleText and UnscrambleText therefore undo each other for texts whose toAnsi bytes come back
// unchanged through fromAnsi. An empty key leaves the text as it is.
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
        // With a 3-byte key, input bytes 0, 1, 2 and 3 use key bytes 1, 2, 0 and 1.
        const int k = static_cast<unsigned char>(keyBytes.at(position % keyLength));
        const int c = static_cast<unsigned char>(input.at(i));
        // Adding 256 keeps the sum non-negative before %: c=10, k=200, sign -1 gives
        // (10-200+256)%256 = 66.
        output[i] = char((c + sign * k + 256) % 256);
    }
    return fromAnsi(output);
}

}  // namespace

// A view over the static table; it stays valid for the life of the program.
std::span<const SettingKey> settingKeys() {
    return kKeys;
}

namespace {

// The text of a key's value as the settings file writes it: numbers and booleans in the key's
// form; texts as `textOf` makes them (shown, stored or scrambled).
template <typename TextOf>
QString settingText(const SettingKey& key, const SessionSettings& process,
                    const SessionValues& object, const TextOf& textOfString) {
    // Chooses by the field's type at compile time. A QString goes to the caller's textOfString; a
    // bool becomes True/False, or 1/0 for BooleanAsNumber keys; a qint32 becomes its decimal text.
    const auto textOf = [&](auto value) -> QString {
        using Value = decltype(value);
        if constexpr (std::is_same_v<Value, QString>) {
            return textOfString(value);
        } else if constexpr (std::is_same_v<Value, bool>) {
            if (key.type == SettingType::BooleanAsNumber) {
                return value ? QStringLiteral("1") : QStringLiteral("0");
            }
            return value ? QStringLiteral("True") : QStringLiteral("False");
        } else {
            return QString::number(value);
        }
    };
    // The member pointer's class chooses whether the value comes from process or from object; the
    // generic lambdas take any field type of that struct.
    return std::visit(Overloaded{
                          [&](auto SessionSettings::*f) { return textOf(process.*f); },
                          [&](auto SessionValues::*f) { return textOf(object.*f); },
                      },
                      key.field);
}

}  // namespace

// A key is secret when it is scrambled in the file, or when it is one of three keys named here;
// names are compared exactly, case included.
bool isSecretSetting(const SettingKey& key) {
    static const QLatin1String secrets[] = {QLatin1String("CommonPassword"),
                                            QLatin1String("ViewerDBPassword"),
                                            QLatin1String("ScrambleKey")};
    return key.type == SettingType::Scrambled ||
           std::find(std::begin(secrets), std::end(secrets), QLatin1String(key.key)) !=
               std::end(secrets);
}

// Secrets show only whether they hold a value, so an empty CommonPassword shows "(not set)". Other
// texts appear as stored; numbers and booleans appear as the file writes them.
QString settingShownText(const SettingKey& key, const SessionSettings& process,
                         const SessionValues& object) {
    return settingText(key, process, object, [&](const QString& value) {
        if (isSecretSetting(key)) {
            return value.isEmpty() ? QStringLiteral("(not set)") : QStringLiteral("(set)");
        }
        return value;
    });
}

// The whole trimmed text must be a number: "12abc" gives none.
std::optional<double> readStrictValue(const QString& text) {
    return parseNumber(text);
}

// Unreadable text gives none, so assignSetting keeps the default; a readable but huge value is
// clamped, so "1e12" becomes 2147483647.
std::optional<qint32> readStrictNumber(const QString& text) {
    const auto value = readStrictValue(text);
    return value ? std::optional<qint32>(roundToInt32(*value)) : std::nullopt;
}

// Rounds as roundToInt32 does, so it tells whether that function would clamp; NaN fails both
// comparisons and gives false.
bool fitsInt32(double value) {
    const double rounded = std::nearbyint(value);
    return rounded >= double(std::numeric_limits<qint32>::min()) &&
           rounded <= double(std::numeric_limits<qint32>::max());
}

// Never fails: text without a leading number reads as 0. For example, "abc" gives 0, and " 1 2x"
// gives 12 once the blanks are removed.
double readLeadingValue(const QString& text) {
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
    // A D exponent is read as E: "1.5D2" gives 150.
    number.replace(u'd', u'e').replace(u'D', u'e');
    // An exponent beyond a double's range gives infinity here, which roundToInt32 then clamps.
    return parseNumber(number).value_or(0);
}

// Always holds a value, unlike readStrictNumber: a LeadingNumber key with unreadable text is set
// to 0 rather than keeping its default.
std::optional<qint32> readLeadingNumber(const QString& text) {
    return roundToInt32(readLeadingValue(text));
}

// Accepts True or False in any case, and otherwise any number: nonzero is true, so "-1" and "0.5"
// are true and "0" is false. Any other text gives none, which keeps the default.
std::optional<bool> readBoolean(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (trimmed.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    const auto number = parseNumber(trimmed);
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

// Checks both ways a password could be lost: characters the toAnsi conversion cannot carry, and
// scrambled text that IniFile::readsBackUnchanged says the file would alter. Returns the English
// reason, marked for translation, or none when the password can be stored.
std::optional<QString> passwordStoreRefusal(const QString& password, const QString& key) {
    const QString scrambled = ScrambleText(password, key);
    if (UnscrambleText(scrambled, key) != password) {
        return QString::fromLatin1(
            QT_TRANSLATE_NOOP("SettingsStore",
                              "it holds a character that the scrambling cannot carry (only "
                              "Windows-1252 characters can be stored)"));
    }
    if (!IniFile::readsBackUnchanged(scrambled)) {
        return QString::fromLatin1(
            QT_TRANSLATE_NOOP("SettingsStore",
                              "scrambled, it would hold a line break, NUL, or a blank or tab at "
                              "the start or end of its line, which the settings file cannot "
                              "keep"));
    }
    return std::nullopt;
}

// The reason is looked up as a source text of the "SettingsStore" context; a reason that is not
// one of this file's marked texts is shown in English.
QString passwordNotStoredMessage(const QString& why) {
    // The reasons are this file's own texts, English in the log; the box shows their
    // translation.
    return QCoreApplication::translate(
               "SettingsStore",
               "The FTP password was not saved in %1.ini: %2. It is used for this session "
               "only, and you will be asked for it at the next start. Choose another password "
               "if it is to be remembered.")
        .arg(QString::fromLatin1(kProgramTitle),
             QCoreApplication::translate("SettingsStore", why.toUtf8().constData()));
}

namespace {

// The names of the Scrambled keys, handed to file_ when the store is constructed.
QStringList scrambledKeys() {
    QStringList keys;
    for (const SettingKey& key : kKeys) {
        if (key.type == SettingType::Scrambled) {
            keys << QString::fromLatin1(key.key);
        }
    }
    return keys;
}

// The keys that have a place in `order` (load or save), in that order.
std::vector<const SettingKey*> keysInOrder(int SettingKey::*order) {
    // Keys with order 0 are left out. Negative load orders sort first, so ScrambleKey (-4) and the
    // other three built-in values are read before everything else.
    std::vector<const SettingKey*> keys;
    for (const SettingKey& key : kKeys) {
        if (key.*order != 0) {
            keys.push_back(&key);
        }
    }
    std::sort(keys.begin(), keys.end(),
              [order](const SettingKey* a, const SettingKey* b) { return a->*order < b->*order; });
    return keys;
}

// A loaded text into its field; a number or boolean that does not read keeps the default.
void assignSetting(const SettingKey& key, const QString& text, SessionSettings& process,
                   SessionValues& object) {
    // Strict keys keep their default when the text does not read; LeadingNumber keys always
    // receive a number, which is 0 when the text has no leading number.
    const auto number = [&]() {
        return key.reading == NumberReading::Strict ? readStrictNumber(text)
                                                    : readLeadingNumber(text);
    };
    // Texts are assigned as read; numbers and booleans are assigned only when the text reads as
    // one.
    std::visit(Overloaded{
                   [&](QString SessionSettings::*f) { process.*f = text; },
                   [&](QString SessionValues::*f) { object.*f = text; },
                   [&](qint32 SessionSettings::*f) {
                       if (const auto n = number())
                           process.*f = *n;
                   },
                   [&](qint32 SessionValues::*f) {
                       if (const auto n = number())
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
               key.field);
}

// A value as the file stores it. A password that would not read back unchanged is not
// stored (empty), and `passwordNotStored` says why.
QString storedText(const SettingKey& key, const SessionSettings& process,
                   const SessionValues& object, std::optional<QString>& passwordNotStored) {
    return settingText(key, process, object, [&](const QString& value) {
        if (key.type != SettingType::Scrambled) {
            return value;
        }
        // Stored, a password that reads back as another text locks the person out at the
        // next start; not storing it makes the next start ask for it.
        passwordNotStored = passwordStoreRefusal(value, process.ScrambleKey);
        // An empty text is written in place of a refused password, so an older scrambled password
        // in the file is replaced as well.
        return passwordNotStored ? QString() : ScrambleText(value, process.ScrambleKey);
    });
}

}  // namespace

// file_ is built from the settings file and the scrambled key names; log_ may be null, and paths_
// then serves for logging.
SettingsStore::SettingsStore(const ProgramPaths& paths, const SessionLog* log)
    : paths_(paths), log_(log), file_(paths.settingsFile(), scrambledKeys()) {}

void SettingsStore::logError(int number, const QString& description,
                             const QString& procedure) const {
    // Without a SessionLog, the line goes straight to Error.log, with no journal entry.
    if (log_ != nullptr) {
        log_->LogError(number, description, procedure);
    } else {
        quillbox::LogError(paths_, number, description, procedure);
    }
}

// Reads straight from file_; unlike load, no site_ value is consulted.
QString SettingsStore::ReadSetting(const QString& section, const QString& key) const {
    return file_.read(section, key);
}

bool SettingsStore::WriteSetting(const QString& section, const QString& key,
                                 const QString& value) const {
    const IniWriteResult result = file_.write(section, key, value);
    // A file-wide error and each refused key are logged separately under "WriteSetting"; the
    // result's truth value is returned as it is.
    if (result.error) {
        logError(result.error->shownNumber(), result.error->description,
                 QStringLiteral("WriteSetting"));
    }
    for (const IniRefusal& refused : result.refused) {
        logError(refused.error.shownNumber(), refused.error.description,
                 QStringLiteral("WriteSetting"));
    }
    return bool(result);
}

// Decimal text, which both number readers read back.
bool SettingsStore::WriteSetting(const QString& section, const QString& key, qint32 value) const {
    return WriteSetting(section, key, QString::number(value));
}

bool SettingsStore::WriteSetting(const QString& section, const QString& key, bool value) const {
    // Written as True/False, the words readBoolean accepts before trying a number.
    return WriteSetting(section, key, value ? QStringLiteral("True") : QStringLiteral("False"));
}

QString SettingsStore::ReadViewerSetting(const QString& viewerFolder, const QString& section,
                                         const QString& key) const {
    // With no viewer folder, gives an empty text and opens no file.
    if (viewerFolder.isEmpty()) {
        return {};
    }
    // A new IniFile for each call, so the viewer's file is read anew every time.
    return IniFile(ViewerFolder(viewerFolder).settingsFile()).read(section, key);
}

void SettingsStore::load(SessionSettings& process, SessionValues& object) const {
    const std::vector<const SettingKey*> order = keysInOrder(&SettingKey::loadOrder);

    std::vector<IniKeyName> programKeys;
    std::vector<IniKeyName> viewerKeys;
    // Keys are split by file, so each file is loaded once with only the keys it will be asked for.
    for (const SettingKey* key : order) {
        (key->file == SettingFile::Viewer ? viewerKeys : programKeys)
            .push_back(
                IniKeyName{QString::fromLatin1(key->section), QString::fromLatin1(key->key)});
    }
    const IniFile::Contents program = file_.load(programKeys);
    // An unreadable program file is logged, and loading still goes on.
    if (program.status() == TextFileRead::Status::Unreadable) {
        logError(errors::kPermissionDenied,
                 errorDescription(errors::kPermissionDenied) + QStringLiteral(": ") + file_.path() +
                     QStringLiteral(" cannot be read (") + program.failure() +
                     QStringLiteral("); every setting starts from its default"),
                 QStringLiteral("LoadSettings"));
    }
    // site_ reads the same key list; its refusals and ignored locks are logged only, with no box.
    site_.read(programKeys);
    for (const QString& refusal : site_.refusals()) {
        logError(errors::kPermissionDenied, refusal, QStringLiteral("LoadSettings"));
    }
    for (const QString& ignored : site_.ignoredLocks()) {
        logError(errors::kInvalidProcedureCall, ignored, QStringLiteral("LoadSettings"));
    }
    // Read when the first viewer key comes, after "Database Path" has been loaded.
    std::optional<IniFile::Contents> viewer;

    // Keys come in loadOrder, so ViewerDBPath (order 8) is set before LocalAET (order 12) triggers
    // reading the viewer's file.
    for (const SettingKey* key : order) {
        const QString section = QString::fromLatin1(key->section);
        const QString name = QString::fromLatin1(key->key);
        QString text;
        if (key->file == SettingFile::Viewer) {
            if (!viewer) {
                // An empty ViewerDBPath gives empty contents, so LocalAET is assigned an empty
                // text.
                viewer = process.ViewerDBPath.isEmpty()
                             ? IniFile::Contents()
                             : IniFile(ViewerFolder(process.ViewerDBPath).settingsFile())
                                   .load(viewerKeys);
            }
            text = viewer->read(section, name);
        } else {
            // site_.resolve decides the text from the key and the program file's value.
            text = site_.resolve(*key, program.read(section, name));
        }
        // For keys marked this way, an empty text keeps the built-in default; an empty
        // ScrambleKey, for example, does not become empty.
        if (key->keepDefaultWhenEmpty && text.isEmpty()) {
            continue;
        }
        if (key->type == SettingType::Scrambled) {
            // Uses ScrambleKey as loaded so far, which its order of -4 makes final by now.
            text = UnscrambleText(text, process.ScrambleKey);
        }
        assignSetting(*key, text, process, object);
        if (name == QLatin1String("User ID")) {
            // UserName follows the User ID on every load.
            object.UserName = process.UserID;
        }
    }
    // Runs after every key is assigned; the common password is then checked on its final value.
    site_.loaded(process, object);
    refuseUnusablePassword(process);
}

void SettingsStore::refuseUnusablePassword(SessionSettings& process) const {
    // Refused where it is set, with the reason, and never changed: every station that reads
    // the same file falls back to the same built-in password, so they still agree.
    if (const std::optional<ErrorDetail> why = packagePasswordProblem(process.CommonPassword)) {
        logError(errors::kInvalidProcedureCall,
                 QStringLiteral("CommonPassword in ") + file_.path() +
                     QStringLiteral(" is not used: ") + why->english +
                     QStringLiteral("; the built-in common password stands"),
                 QStringLiteral("LoadSettings"));
        // Reset to the default of a new SessionSettings, not to any value from the file or site.
        process.CommonPassword = SessionSettings{}.CommonPassword;
    }
}

SettingsSaveReport SettingsStore::save(const SessionSettings& process,
                                       const SessionValues& object) const {
    // Only keys with a saveOrder take part, and that order fixes the order of the entries handed
    // to the file.
    const std::vector<const SettingKey*> order = keysInOrder(&SettingKey::saveOrder);

    SettingsSaveReport report;
    std::vector<IniEntry> entries;
    // Remembers the Scrambled key for the refusal check below.
    const SettingKey* password = nullptr;
    for (const SettingKey* key : order) {
        if (key->type == SettingType::Scrambled) {
            password = key;
        }
        // While the password key is turned into text, this may set report.passwordNotStored.
        const QString text = storedText(*key, process, object, report.passwordNotStored);
        entries.push_back(
            IniEntry{QString::fromLatin1(key->section), QString::fromLatin1(key->key), text});
    }

    // site_.stationEntries may drop or change entries; when none remain, nothing is written.
    entries = site_.stationEntries(std::move(entries), process, object);
    if (entries.empty()) {
        // Nothing the person set: the file stays as it is, or stays away.
        return report;
    }
    // All entries are written in one call, which returns a file-wide error and per-key refusals.
    const IniWriteResult result = file_.write(entries);
    report.fileError = result.error;
    report.refused = result.refused;
    const QString procedure = QStringLiteral("WriteSettings");
    if (report.fileError) {
        logError(report.fileError->shownNumber(), report.fileError->description, procedure);
    }
    for (const IniRefusal& refused : report.refused) {
        logError(refused.error.shownNumber(), refused.error.description, procedure);
        // Left out, the key would keep an older password; emptied, the next start asks.
        if (password != nullptr && refused.key == QLatin1String(password->key) &&
            !report.passwordNotStored) {
            report.passwordNotStored = QString::fromLatin1(QT_TRANSLATE_NOOP(
                "SettingsStore",
                "scrambled, it would not read back unchanged from the settings file"));
            // Writes only this key; the result of this write is not checked.
            file_.write(QString::fromLatin1(password->section), refused.key, QString());
        }
    }
    if (report.passwordNotStored) {
        // One log line for the unsaved password, whichever check refused it.
        logError(errors::kInvalidProcedureCall,
                 QStringLiteral("The FTP password was not saved: ") + *report.passwordNotStored,
                 procedure);
    }
    return report;
}

SettingsSaveReport SettingsStore::save(const SessionSettings& process, const SessionValues& object,
                                       UserInteraction& ui) const {
    // Works as save, and adds a box for an unsaved password; file errors and other refusals are
    // only logged.
    SettingsSaveReport report = save(process, object);
    if (report.passwordNotStored) {
        ui.showMessage(passwordNotStoredMessage(*report.passwordNotStored), QString(),
                       MessageIcon::Exclamation, MessageButtons::Ok);
    }
    return report;
}

}  // namespace quillbox
