/*
 * Turns the files the person chose into one encrypted or plain zip package whose name is its own
 * MD5. Each chosen file is checked, anonymized into a copy unless NotAnonymize, and listed in the
 * session's zip writer together with an optional ".cae" companion holding the local AET. Refused
 * images go to LeftOutFiles and blacked-out ones to CleanedFiles, so AddConfirmedImages and
 * ApproveCleanedImages can ask the person about them before PrepareFile runs. PrepareFile then
 * checks the list, zips it into tmpZip, renames the archive after its digest and, on any failure,
 * clears the list, the companions and tmpZip.
 */
#include "upload/PackageBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>

#include "core/OperationBoundary.h"
#include "core/PackagePassword.h"
#include "core/SessionError.h"
#include "core/SessionLog.h"
#include "core/TransferChoices.h"
#include "support/AnsiText.h"
#include "support/Digest.h"
#include "upload/DicomAnonymizer.h"
#include "upload/PackageCompression.h"

namespace quillbox {
namespace {

// sizeof counts the terminating NUL of the string literal, so one is subtracted to get the number
// of characters that can be drawn.
constexpr int kPasswordTableSize = int(sizeof(kPasswordCharacters)) - 1;
// Stops the build if the table in the header changes length without this count being looked at
// again.
static_assert(kPasswordTableSize == 53);

// Read-only files are deleted too: the person never made them read-only on purpose.
bool removeFile(const QString& path) {
    // Write permission is added first so that the removal is not refused for a read-only file.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
    return QFile::remove(path);
}

QString trueFalse(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

}  // namespace

QString MakePassword(const SessionSettings& settings, int length) {
    // S = ShowDownloadInfo, A = AutoPass (common password), G = GeneratePass:
    //   A neither 0 nor 1        -> "" (whatever S and G say)
    //   S true,  A 0, G 1        -> random
    //   S true,  A 0, G not 1    -> ""
    //   S true,  A 1             -> common password
    //   S false, A 0 or 1        -> common password (the person is not shown a random one)
    const qint32 common = settings.AutoGeneratePass;
    // Checked before ShowDownloadInfo, so an AutoGeneratePass of 2 gives "" even when the person
    // would see the password.
    if (common != 0 && common != 1) {
        return {};
    }
    if (!settings.ShowDownloadInfo || common == 1) {
        return settings.CommonPassword;
    }
    // Example: ShowDownloadInfo true, AutoGeneratePass 0, GeneratePassword 1 and length 8 give
    // eight characters, each drawn on its own.
    if (settings.GeneratePassword != 1) {
        return {};
    }
    // The system generator, uniformly over the table: a password must not be guessable from
    // the time it was made.
    QString password;
    password.reserve(length);
    for (int i = 0; i < length; ++i) {
        // bounded(53) yields 0 to 52, so the index never reaches the terminating NUL at 53.
        password += QLatin1Char(
            kPasswordCharacters[QRandomGenerator::system()->bounded(kPasswordTableSize)]);
    }
    return password;
}

namespace {

// The password of the next package, as long as the setting and the cipher ask for.
QString packagePassword(const SessionContext& context) {
    // An unknown cipher setting does not count as AES, so the length is asked for the ZipCrypto
    // case.
    const bool aes =
        packageEncryptionFromSetting(context.values.PackageCipher) == PackageEncryption::Aes256;
    return MakePassword(context.settings,
                        generatedPasswordLength(context.settings.GeneratedPasswordLength, aes));
}

}  // namespace

QString baseNameOf(const QString& path) {
    // Either search gives -1 when that separator is absent; with neither present, mid(0) keeps the
    // whole path. Example: "C:\\in/scan.v2.dcm" gives "scan.v2", and "dir/.cae" gives "".
    const qsizetype separator = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    QString name = path.mid(separator + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot >= 0) {
        name.truncate(dot);
    }
    return name;
}

PackageBuilder::PackageBuilder(SessionContext context, clsZip& zip)
    : context_(context), zip_(zip) {}

// The result is always 0: every failure is thrown by addFile instead.
qint32 PackageBuilder::AddFileToZip(const QString& sPath, QString* sFilename) {
    const QString baseName = addFile(sPath, false);
    if (sFilename != nullptr) {
        *sFilename = baseName;
    }
    return 0;
}

QString PackageBuilder::addFile(const QString& sPath, bool sendBurnedIn) {
    // Checked here, where the chosen file's name is still known: later the zip run only finds
    // that nothing was packed.
    if (!QFileInfo(sPath).isFile()) {
        throw SessionFailure(makeError(errors::kFileNotFound, sPath));
    }
    QString path = sPath;
    if (!context_.values.NotAnonymize) {
        // Anonymizing happens before the file is listed, so the copies already in the list can be
        // passed along.
        const AnonymizeOutcome outcome = anonymizeForPackage(sPath, sendBurnedIn);
        if (outcome.refusal != CopyRefusal::None) {
            leaveOut(sPath, outcome);
            // A refused file adds nothing to the list and no companion, and it returns an empty
            // base name.
            return {};
        }
        // Only a copy that was both cleaned and written goes into CleanedFiles, which
        // ApproveCleanedImages reads.
        if (outcome.cleaned && !outcome.error) {
            recordCleaned(sPath, outcome);
        }
        // A failed copy is "" and stays in the list as an entry of its own; PrepareFile
        // refuses to pack a list with one.
        path = reportAnonymizeOutcome(context_, outcome);
        // Only the first failure is kept, so buildPackage reports the error of the earliest image
        // that could not be copied.
        if (path.isEmpty() && outcome.error && !context_.values.FailedCopyError) {
            context_.values.FailedCopyError = outcome.error;
        }
    }
    // The empty path is listed on purpose; buildPackage finds it and fails the whole package.
    zip_.AddFileSpec(path);
    const QString baseName = path.isEmpty() ? QString() : baseNameOf(path);
    // A failed copy has no base name, so it gets no companion.
    if (!baseName.isEmpty() && context_.values.MakeCAEFiles) {
        // Opened for appending: two files of one base name share one companion, which then
        // holds the title twice.
        const QString companion = context_.paths.root() + u'/' + baseName + QStringLiteral(".cae");
        QFile file(companion);
        const QByteArray title = toAnsi(context_.settings.LocalAET);
        // A short write counts as a failure just as an open that fails does.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
            file.write(title) != title.size()) {
            throw SessionFailure(makeError(errors::kPermissionDenied, companion));
        }
        file.close();
        zip_.AddFileSpec(companion);
    }
    context_.log.LogDebug(QStringLiteral("File ") + path + QStringLiteral(" added."));
    return baseName;
}

void PackageBuilder::recordCleaned(const QString& source, const AnonymizeOutcome& outcome) {
    // The boxes are left empty here and converted from the anonymizer's BlackoutBox values just
    // below.
    CleanedFile cleaned{source,
                        outcome.path,
                        outcome.cleaned->rule,
                        outcome.cleaned->layout.rows,
                        outcome.cleaned->layout.columns,
                        {}};
    for (const BlackoutBox& box : outcome.cleaned->boxes) {
        cleaned.boxes << QRect(box.x, box.y, box.width, box.height);
    }
    context_.values.CleanedFiles.push_back(cleaned);
    context_.log.LogDebug(QStringLiteral("File ") + source +
                          QStringLiteral(" cleaned by black-out rule ") + cleaned.rule);
}

void PackageBuilder::ApproveCleanedImages() {
    std::vector<BlackoutPreview> layouts;
    for (const CleanedFile& file : context_.values.CleanedFiles) {
        // Files are grouped by rule, rows and columns. The first file of a group gives the copy
        // and boxes that are shown, and each later file only raises the group's image count.
        const auto same = std::find_if(layouts.begin(), layouts.end(), [&file](const auto& seen) {
            return seen.rule == file.rule && seen.rows == file.rows && seen.columns == file.columns;
        });
        if (same != layouts.end()) {
            ++same->images;
            continue;
        }
        layouts.push_back(
            BlackoutPreview{file.rule, file.copy, file.rows, file.columns, file.boxes, 1});
    }
    // With nothing cleaned, the person is not asked at all.
    if (!layouts.empty() && !context_.ui.approveBlackout(layouts)) {
        context_.log.LogDebug(QStringLiteral("The person did not let the blacked-out images go"));
        throw OperationCancelled();
    }
}

void PackageBuilder::AddConfirmedImages() {
    std::vector<LeftOutFile>& leftOut = context_.values.LeftOutFiles;
    QStringList burnedIn;
    for (const LeftOutFile& file : leftOut) {
        if (file.burnedIn) {
            burnedIn << file.path;
        }
    }
    // One question covers every burned-in image; a refusal leaves LeftOutFiles as it was.
    if (burnedIn.isEmpty() || !context_.ui.sendBurnedInAnyway(burnedIn)) {
        return;
    }
    // They are taken out before being added again, so an image the anonymizer refuses once more,
    // for another reason, is put back by leaveOut with its new reason.
    std::erase_if(leftOut, [](const LeftOutFile& file) { return file.burnedIn; });
    context_.log.LogDebug(QStringLiteral("Sending %1 image(s) that may show the patient's "
                                         "identity, as the person decided")
                              .arg(burnedIn.size()));
    for (const QString& path : std::as_const(burnedIn)) {
        addFile(path, true);
    }
}

AnonymizeOutcome PackageBuilder::anonymizeForPackage(const QString& source,
                                                     bool sendBurnedIn) const {
    AnonymizeOptions options = anonymizeOptions(context_);
    options.sendBurnedIn = options.sendBurnedIn || sendBurnedIn;
    // The list is 1-based. The entries already listed go to the anonymizer as copies taken, which
    // lets it see an image already in the list.
    for (qint32 i = 1; i <= zip_.FileSpecCount(); ++i) {
        options.copiesTaken << zip_.FileSpec(i);
    }
    return anonymizeDicomFile(source, options);
}

void PackageBuilder::leaveOut(const QString& source, const AnonymizeOutcome& outcome) {
    for (const ToolkitLogLine& line : outcome.toolkitLog) {
        logToolkitLine(context_.log, line, QStringLiteral("AnonymizeImage"));
    }
    // A refusal without an error is recorded with an empty reason.
    const QString reason = outcome.error ? outcome.error->description : QString();
    context_.values.LeftOutFiles.push_back(
        LeftOutFile{source, reason, outcome.refusal == CopyRefusal::BurnedIn});
    context_.log.LogDebug(QStringLiteral("File ") + source + QStringLiteral(" left out: ") +
                          reason);
}

bool PackageBuilder::PrepareFile(const QString& sFileSpec) {
    bool built = false;
    // runReportedOperation reports a thrown failure itself; built stays false unless buildPackage
    // returns.
    const std::optional<SessionError> failure = runReportedOperation(
        context_, QStringLiteral("PrepareFile"), FailureReport::generalBoxOnly(),
        [&] { built = buildPackage(sFileSpec); });
    // A false result from the zip run also clears the attempt, not just a thrown failure.
    if (failure || !built) {
        forgetAttempt();
    }
    return !failure && built;
}

bool PackageBuilder::buildPackage(const QString& sFileSpec) {
    context_.log.LogDebug(QStringLiteral("Added file ") + sFileSpec +
                          QStringLiteral(" to zipped package"));
    // The password is set before anything is zipped, because the writer asks the session for it
    // during the run.
    context_.values.ZipFilePassword = packagePassword(context_);
    if (!sFileSpec.isEmpty()) {
        // An empty spec builds from the entries already listed by AddFileToZip.
        AddFileToZip(sFileSpec);
    }
    // An entry left empty by a failed anonymization: the person chose an image that would be
    // missing from the package.
    for (qint32 i = 1; i <= zip_.FileSpecCount(); ++i) {
        if (zip_.FileSpec(i).isEmpty()) {
            // Without a recorded copy error, a generic file-not-found about the image stands in as
            // the cause.
            const SessionError cause = context_.values.FailedCopyError.value_or(
                makeError(errors::kFileNotFound,
                          errorDetail(QT_TRANSLATE_NOOP("SessionError", "the image"))));
            throw SessionFailure(
                withDetail(cause, errorDetail(QT_TRANSLATE_NOOP(
                                      "SessionError", "a chosen image could not be anonymized"))));
        }
    }

    // An empty list with nothing left out is not refused here and goes on to the zip run.
    if (zip_.FileSpecCount() == 0 && !context_.values.LeftOutFiles.empty()) {
        throw SessionFailure(makeError(
            errors::kFileNotFound,
            errorDetail(QT_TRANSLATE_NOOP("SessionError", "every chosen file was left out (%1)"),
                        {context_.values.LeftOutFiles.front().reason})));
    }

    // Declared before the zip run so its content hook is in place for the run. Its destructor puts
    // the writer's previous hook back when this function ends, on a throw as well.
    PackageCompression compression(context_, zip_);

    const QString tmpZip = context_.paths.tmpZip();
    // A leftover of an earlier failed run would be taken for this run's archive.
    if (QFileInfo::exists(tmpZip) && !removeFile(tmpZip)) {
        throw SessionFailure(makeError(errors::kPermissionDenied, tmpZip));
    }
    // An empty password, from MakePassword's "" cases, turns encryption off.
    zip_.setEncrypt(!context_.values.ZipFilePassword.isEmpty());
    zip_.setCipher(packageEncryptionFromSetting(context_.values.PackageCipher) ==
                           PackageEncryption::Aes256
                       ? ZipCipher::Aes256
                       : ZipCipher::ZipCrypto);
    zip_.setBasePath(context_.paths.root());
    zip_.setZipFile(tmpZip);
    zip_.Zip();
    // Taken before report, which may throw for a copy that could not be encoded.
    const bool result = zip_.Success();
    compression.report();

    // Whatever Success says, a missing archive fails the build here.
    if (!QFileInfo(tmpZip).isFile()) {
        throw SessionFailure(makeError(errors::kFileNotFound, tmpZip));
    }
    context_.values.FileNameToSend = packageDigest(tmpZip);
    const QString package =
        context_.paths.file(context_.values.FileNameToSend + QStringLiteral(".zip"));
    // An existing package with the same digest is refused rather than overwritten.
    if (QFileInfo::exists(package)) {
        throw SessionFailure(makeError(errors::kFileAlreadyExists, package));
    }
    if (!QFile::rename(tmpZip, package)) {
        throw SessionFailure(makeError(errors::kPathFileAccessError, package));
    }
    context_.log.LogDebug(QStringLiteral("Preparefile return val = ") + trueFalse(result));
    return result;
}

QString PackageBuilder::packageDigest(const QString& tmpZip) const {
    // The digest taken while the archive was written names it as long as the file is still
    // the one written; otherwise the file is read for it.
    if (!zip_.WrittenMD5().isEmpty() && QFileInfo(tmpZip).size() == zip_.WrittenSize()) {
        return zip_.WrittenMD5();
    }
    const QString digest = MD5File(tmpZip);
    // An MD5 written as hex has 32 characters; any other length is taken as a read failure.
    if (digest.size() != 32) {
        throw SessionFailure(makeError(
            errors::kDeviceIoError,
            errorDetail(QT_TRANSLATE_NOOP("SessionError", "%1 could not be read for its digest"),
                        {tmpZip})));
    }
    return digest;
}

void PackageBuilder::forgetAttempt() {
    // The companions and the archive are removed as well as the list. The result of the removal is
    // not checked, so a file that stays does not stop the clean-up.
    zip_.ClearFileSpecs();
    context_.values.FailedCopyError.reset();
    ClearTempFiles();
    const QString tmpZip = context_.paths.tmpZip();
    if (QFileInfo::exists(tmpZip)) {
        removeFile(tmpZip);
    }
}

void PackageBuilder::ClearFileSpecs() {
    zip_.ClearFileSpecs();
    context_.values.FailedCopyError.reset();
}

void PackageBuilder::ClearTempFiles() {
    const QDir root(context_.paths.root());
    // Hidden and system files are matched too, so no companion escapes the clean-up.
    const QFileInfoList companions =
        root.entryInfoList({QStringLiteral("*.cae")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& companion : companions) {
        removeFile(companion.absoluteFilePath());
    }
}

}  // namespace quillbox
