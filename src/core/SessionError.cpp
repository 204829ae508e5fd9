#include "core/SessionError.h"

#include <array>
#include <utility>

namespace quillbox {
namespace {

struct ErrorText {
    int number;
    const char* text;
};

// Texts as the person has always seen them next to these numbers.
constexpr std::array<ErrorText, 15> kErrorTable = {{
    {errors::kInvalidProcedureCall, "Invalid procedure call or argument"},
    {errors::kOverflow, "Overflow"},
    {errors::kCancelled, "Cancelled"},
    {errors::kOutOfMemory, "Out of memory"},
    {errors::kSubscriptOutOfRange, "Subscript out of range"},
    {errors::kTypeMismatch, "Type mismatch"},
    {errors::kInternalError, "Internal error"},
    {errors::kBadFileNameOrNumber, "Bad file name or number"},
    {errors::kFileNotFound, "File not found"},
    {errors::kDeviceIoError, "Device I/O error"},
    {errors::kFileAlreadyExists, "File already exists"},
    {errors::kDiskFull, "Disk full"},
    {errors::kPermissionDenied, "Permission denied"},
    {errors::kPathFileAccessError, "Path/File access error"},
    {errors::kPathNotFound, "Path not found"},
}};

}  // namespace

QString errorDescription(int number) {
    for (const ErrorText& entry : kErrorTable) {
        if (entry.number == number) {
            return QString::fromLatin1(entry.text);
        }
    }
    return QStringLiteral("Application-defined or object-defined error");
}

SessionError makeError(int number) {
    return SessionError{number, errorDescription(number)};
}

SessionError makeError(int number, const QString& detail) {
    SessionError error = makeError(number);
    if (!detail.isEmpty()) {
        error.description += QStringLiteral(": ") + detail;
    }
    return error;
}

SessionError libraryError(ErrorOrigin origin, int code, QString description, int number) {
    SessionError error{number, std::move(description)};
    error.origin = origin;
    error.libraryCode = code;
    return error;
}

SessionError withDetail(SessionError error, const QString& detail) {
    error.description += QStringLiteral(" (") + detail + u')';
    return error;
}

SessionFailure::SessionFailure(SessionError error) : error_(std::move(error)) {}

OperationCancelled::OperationCancelled() : SessionFailure(makeError(errors::kCancelled)) {
    mutableError().cancelled = true;
}

}  // namespace quillbox
