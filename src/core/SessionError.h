#pragma once

#include <QString>
#include <exception>

namespace quillbox {

// The error value of the session: the classic error number that message texts show and a
// description. Library statuses are converted into this once, where the library is called.
struct SessionError {
    int number = 0;
    QString description;
};

// Well-known numbers. Descriptions come from one table (errorDescription).
namespace errors {
inline constexpr int kInvalidProcedureCall = 5;
inline constexpr int kOverflow = 6;
inline constexpr int kCancelled = 18;  // the person stopped the operation
inline constexpr int kOutOfMemory = 7;
inline constexpr int kSubscriptOutOfRange = 9;
inline constexpr int kTypeMismatch = 13;
inline constexpr int kInternalError = 51;  // a failure of no kind the table knows
inline constexpr int kBadFileNameOrNumber = 52;
inline constexpr int kFileNotFound = 53;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kFileAlreadyExists = 58;
inline constexpr int kDiskFull = 61;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kPathFileAccessError = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace errors

// The table's text for a number; numbers it does not hold get the generic text.
QString errorDescription(int number);

// An error value with the table's description.
SessionError makeError(int number);
// An error value with the table's description followed by a detail (a path, a library text).
SessionError makeError(int number, const QString& detail);

// Carries a SessionError out of nested code to the operation's one general error path.
class SessionFailure : public std::exception {
  public:
    explicit SessionFailure(SessionError error);
    const SessionError& error() const noexcept { return error_; }
    const char* what() const noexcept override { return "quillbox session failure"; }

  private:
    SessionError error_;
};

// The person stopped the running operation. Whatever the operation had half done is undone
// on the way out; the boundary reports it as "Cancelled", never as an error.
class OperationCancelled : public SessionFailure {
  public:
    OperationCancelled();
};

}  // namespace quillbox
