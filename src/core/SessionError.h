#pragma once

#include <QString>
#include <QStringList>
#include <exception>

namespace quillbox {

// Where a failure's code comes from. Each library numbers its statuses on its own (libcurl's 7
// is "couldn't connect", ours is "Out of memory"), so a code means something only with its
// origin.
enum class ErrorOrigin {
    Program,   // no library code: `number` is all there is
    Curl,      // a libcurl CURLcode
    FtpReply,  // an FTP server's reply code (4xx, 5xx)
    Http,      // an HTTP status
    Dicom,     // a DICOM toolkit condition or DIMSE status
    System,    // an operating-system error number
};

// The error value of the session: our number from the error table, a description, and, for a
// failure a library reported, that library's own code. Library statuses are converted into
// this once, where the library is called.
struct SessionError {
    int number = 0;  // ours: always a number of the error table below (or 0 for none)
    QString description;
    ErrorOrigin origin = ErrorOrigin::Program;
    int libraryCode = 0;     // the library's code when origin is not Program
    bool cancelled = false;  // the person stopped the operation; never shown as an error
    // The description in the person's language, where the code that made the error had a
    // translation for its detail; empty: shownText() translates the table's part alone.
    // `description` stays English, as the log files and the journal keep it.
    QString translatedDescription = {};

    // What a box or a terminal shows of the failure, in the person's language as far as the
    // texts are ours (a library's own text stays as the library wrote it).
    QString shownText() const;

    // The number message texts and the error log show: the library's code for a library's
    // failure (what a person can look up in that library's documentation), else ours.
    int shownNumber() const { return origin == ErrorOrigin::Program ? number : libraryCode; }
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

// The table's text for a number; numbers it does not hold get the generic text. English, as
// the error log writes it; translatedErrorDescription is the same in the person's language.
QString errorDescription(int number);
QString translatedErrorDescription(int number);

// A detail of an error (what went wrong where) in both languages: English for the log, the
// person's language for the box. Made by errorDetail from a text marked
// QT_TRANSLATE_NOOP("SessionError", ...), whose %1, %2... take `arguments` in both.
struct ErrorDetail {
    QString english;
    QString translated;
};
ErrorDetail errorDetail(const char* text, const QStringList& arguments = {});

// An error value with the table's description.
SessionError makeError(int number);
// An error value with the table's description followed by a detail (a path, a library text).
SessionError makeError(int number, const QString& detail);
SessionError makeError(int number, const ErrorDetail& detail);
// An error value whose description is `text` alone, without the table's words.
SessionError errorWithText(int number, const ErrorDetail& text);
// A failure a library reported: its code and its text. Our number says what kind of failure it
// is to the program; for most library failures that is a failed device (network, disk).
SessionError libraryError(ErrorOrigin origin, int code, QString description,
                          int number = errors::kDeviceIoError);
// The same error with a detail appended to its description (the file a batch step was on).
SessionError withDetail(SessionError error, const QString& detail);
SessionError withDetail(SessionError error, const ErrorDetail& detail);

// Carries a SessionError out of nested code to the operation's one general error path.
class SessionFailure : public std::exception {
  public:
    explicit SessionFailure(SessionError error);
    const SessionError& error() const noexcept { return error_; }
    const char* what() const noexcept override { return "quillbox session failure"; }

  protected:
    // For failures of one library that bring the library's code in their own fields: they
    // file it into the error value once, when constructed.
    SessionError& mutableError() noexcept { return error_; }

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
