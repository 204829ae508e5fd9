#pragma once

#include <QString>
#include <QStringList>

#include "archive/clsZip.h"
#include "core/SessionContext.h"
#include "core/SessionSettings.h"
#include "upload/DicomAnonymizer.h"

namespace quillbox {

// The 53 characters a random package password is drawn from; no l, q, s, v, I, L, Q, V or X
// (the same table as every other station uses, "z" before "y").
inline constexpr const char kPasswordCharacters[] =
    "0123456789abcdefghijkmnoprtuwxzyABCDEFGHJKMNOPRSTUWZY";

// The package password the settings ask for: random `length` characters, the common
// password, or "" (no encryption). See the table in the implementation.
QString MakePassword(const SessionSettings& settings, int length);

// The part of a path after its last separator, without the part from its last '.' on.
QString baseNameOf(const QString& path);

// Turns chosen files into one digest-named package in the program folder. Holds no state
// of its own: the list lives in the session's zip writer, the results in the session's
// values. The session answers the writer's password request with ZipFilePassword.
class PackageBuilder {
  public:
    PackageBuilder(SessionContext context, clsZip& zip);

    // Adds one file (its anonymized copy unless NotAnonymize) and, when MakeCAEFiles, its
    // companion file; returns 0. An image the anonymizer refuses on purpose (the same image
    // as one already listed, a report Basic cannot clean, identity perhaps in the pixels) is
    // not listed but recorded with its reason in the session's
    // LeftOutFiles; `sFilename` is then empty. `sFilename` receives the base name used. A failure
    // (the chosen file missing, named in the error; the companion file not writable) throws
    // SessionFailure to the caller.
    qint32 AddFileToZip(const QString& sPath, QString* sFilename = nullptr);
    // Builds the package; false after a failed zip run or after the general error box (none
    // when the person cancelled). A failed attempt leaves nothing of itself: its entries are
    // taken off the list and its companion files and archive are removed, so that the next
    // send starts from the files the person chooses then.
    bool PrepareFile(const QString& sFileSpec = QString());
    // Asks the person once whether the images left out for what their pixels may show
    // should go anyway, and adds them when so.
    void AddConfirmedImages();
    // Shows the person each layout whose burned-in text is blacked out in the package, once;
    // throws OperationCancelled when they do not let it go.
    void ApproveCleanedImages();
    void ClearFileSpecs();
    // Deletes the companion files ("*.cae") of the program folder, read-only ones too.
    void ClearTempFiles();

  private:
    bool buildPackage(const QString& sFileSpec);
    // AddFileToZip's work; returns the base name used ("" when left out or failed).
    QString addFile(const QString& sPath, bool sendBurnedIn);
    AnonymizeOutcome anonymizeForPackage(const QString& source, bool sendBurnedIn) const;
    void recordCleaned(const QString& source, const AnonymizeOutcome& outcome);
    void leaveOut(const QString& source, const AnonymizeOutcome& outcome);
    // The package's name: its MD5, never empty (a digest that cannot be taken fails the build).
    QString packageDigest(const QString& tmpZip) const;
    void forgetAttempt();

    SessionContext context_;
    clsZip& zip_;
};

}  // namespace quillbox
