/*
 * Builds the session's error values from one table of numbers and English texts, keeping an
 * English description for the log beside a translation for the person. errorDescription and
 * translatedErrorDescription both look a number up through tableText. makeError, errorWithText and
 * withDetail then add details to that text, filling translatedDescription in step with description
 * so that shownText can prefer it. withArguments fills %1 to %9 in one pass for both languages of
 * an ErrorDetail. SessionFailure and OperationCancelled wrap a finished value for throwing.
 */
#include "core/SessionError.h"

#include <QCoreApplication>
#include <array>
#include <utility>

namespace quillbox {
namespace {

// One row of the table: our number and its English text, marked for translation but kept
// untranslated here so the log stays English.
struct ErrorText {
    int number;
    const char* text;
};

// Texts as the person has always seen them next to these numbers; translated only when shown.
constexpr std::array<ErrorText, 15> kErrorTable = {{
    {errors::kInvalidProcedureCall,
     QT_TRANSLATE_NOOP("SessionError", "Invalid procedure call or argument")},
    {errors::kOverflow, QT_TRANSLATE_NOOP("SessionError", "Overflow")},
    {errors::kCancelled, QT_TRANSLATE_NOOP("SessionError", "Cancelled")},
    {errors::kOutOfMemory, QT_TRANSLATE_NOOP("SessionError", "Out of memory")},
    {errors::kSubscriptOutOfRange, QT_TRANSLATE_NOOP("SessionError", "Subscript out of range")},
    {errors::kTypeMismatch, QT_TRANSLATE_NOOP("SessionError", "Type mismatch")},
    {errors::kInternalError, QT_TRANSLATE_NOOP("SessionError", "Internal error")},
    {errors::kBadFileNameOrNumber, QT_TRANSLATE_NOOP("SessionError", "Bad file name or number")},
    {errors::kFileNotFound, QT_TRANSLATE_NOOP("SessionError", "File not found")},
    {errors::kDeviceIoError, QT_TRANSLATE_NOOP("SessionError", "Device I/O error")},
    {errors::kFileAlreadyExists, QT_TRANSLATE_NOOP("SessionError", "File already exists")},
    {errors::kDiskFull, QT_TRANSLATE_NOOP("SessionError", "Disk full")},
    {errors::kPermissionDenied, QT_TRANSLATE_NOOP("SessionError", "Permission denied")},
    {errors::kPathFileAccessError, QT_TRANSLATE_NOOP("SessionError", "Path/File access error")},
    {errors::kPathNotFound, QT_TRANSLATE_NOOP("SessionError", "Path not found")},
}};

// Returned for any number the table lacks, 0 included; like the table's texts, it is translated
// only through translated().
const char* const kGenericText =
    QT_TRANSLATE_NOOP("SessionError", "Application-defined or object-defined error");

// A linear scan over the 15 rows. For example, 53 gives "File not found" and 4 gives the generic
// text.
const char* tableText(int number) {
    for (const ErrorText& entry : kErrorTable) {
        if (entry.number == number) {
            return entry.text;
        }
    }
    return kGenericText;
}

// Looks the English source text up in the "SessionError" context; with no translation installed,
// Qt returns the text unchanged.
QString translated(const char* text) {
    return QCoreApplication::translate("SessionError", text);
}

// %1 to %9 in one pass, so that an argument holding a "%2" (a file name) stays as it is.
QString withArguments(const QString& text, const QStringList& arguments) {
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Reads the digit after a possible %, giving -1 at the end of the text. Only one digit is
        // read: "%12" with two arguments becomes the first argument followed by "2".
        const int place = i + 1 < text.size() ? text.at(i + 1).digitValue() : -1;
        // A % whose digit is 0 or exceeds the argument count is copied as it stands, so "%3" with
        // two arguments stays "%3".
        if (text.at(i) == u'%' && place >= 1 && place <= arguments.size()) {
            result += arguments.at(place - 1);
            // Skips the digit; the inserted argument is never scanned again.
            ++i;
        } else {
            result += text.at(i);
        }
    }
    return result;
}

}  // namespace

// The table's texts are plain ASCII, so Latin-1 reads them as written.
QString errorDescription(int number) {
    return QString::fromLatin1(tableText(number));
}

QString translatedErrorDescription(int number) {
    return translated(tableText(number));
}

QString SessionError::shownText() const {
    if (!translatedDescription.isEmpty()) {
        return translatedDescription;
    }
    // Errors made from the table start with its text: that part is ours to translate.
    const QString english = errorDescription(number);
    // Only Program errors start with the table's own text; a library's description is returned as
    // the library wrote it. Example: "File not found: /data/a.dcm" becomes the translated "File
    // not found" followed by ": /data/a.dcm".
    if (origin == ErrorOrigin::Program && description.startsWith(english)) {
        return translatedErrorDescription(number) + description.mid(english.size());
    }
    return description;
}

// The same arguments go into the English source and into its translation, so both halves carry the
// same file name.
ErrorDetail errorDetail(const char* text, const QStringList& arguments) {
    return {withArguments(QString::fromUtf8(text), arguments),
            withArguments(translated(text), arguments)};
}

SessionError makeError(int number) {
    return SessionError{number, errorDescription(number)};
}

SessionError makeError(int number, const QString& detail) {
    SessionError error = makeError(number);
    // An empty detail leaves the bare table text, without a trailing ": ".
    if (!detail.isEmpty()) {
        error.description += QStringLiteral(": ") + detail;
    }
    return error;
}

SessionError makeError(int number, const ErrorDetail& detail) {
    SessionError error = makeError(number, detail.english);
    // Built afresh rather than from shownText, pairing the translated table text with the detail's
    // own translation.
    error.translatedDescription =
        translatedErrorDescription(number) + QStringLiteral(": ") + detail.translated;
    return error;
}

SessionError errorWithText(int number, const ErrorDetail& text) {
    SessionError error{number, text.english};
    error.translatedDescription = text.translated;
    return error;
}

// The number defaults to 57 (device I/O); shownNumber then reports `code`, unless the origin
// passed is Program.
SessionError libraryError(ErrorOrigin origin, int code, QString description, int number) {
    SessionError error{number, std::move(description)};
    error.origin = origin;
    error.libraryCode = code;
    return error;
}

SessionError withDetail(SessionError error, const QString& detail) {
    // Uses the same text in both languages, for details such as paths that need no translation.
    return withDetail(std::move(error), ErrorDetail{detail, detail});
}

SessionError withDetail(SessionError error, const ErrorDetail& detail) {
    // Taken before description changes, because shownText may fall back on description and would
    // otherwise already contain the appended detail.
    const QString shown = error.shownText();
    error.description += QStringLiteral(" (") + detail.english + u')';
    error.translatedDescription = shown + QStringLiteral(" (") + detail.translated + u')';
    return error;
}

SessionFailure::SessionFailure(SessionError error) : error_(std::move(error)) {}

// Made like any table error with number 18. The flag is then set through mutableError, since
// error_ is private to SessionFailure.
OperationCancelled::OperationCancelled() : SessionFailure(makeError(errors::kCancelled)) {
    mutableError().cancelled = true;
}

}  // namespace quillbox
