#include "upload/PackageBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "core/SessionError.h"
#include "core/SessionLog.h"
#include "support/AnsiText.h"
#include "support/Digest.h"
#include "upload/DicomAnonymizer.h"

namespace quillbox {
namespace {

constexpr int kPasswordTableSize = int(sizeof(kPasswordCharacters)) - 1;
static_assert(kPasswordTableSize == 53);

// Read-only files are deleted too: the person never made them read-only on purpose.
bool removeFile(const QString& path) {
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
    if (common != 0 && common != 1) {
        return {};
    }
    if (!settings.ShowDownloadInfo || common == 1) {
        return settings.CommonPassword;
    }
    if (settings.GeneratePassword != 1) {
        return {};
    }
    // The system generator, uniformly over the table: a password must not be guessable from
    // the time it was made.
    QString password;
    password.reserve(length);
    for (int i = 0; i < length; ++i) {
        password += QLatin1Char(
            kPasswordCharacters[QRandomGenerator::system()->bounded(kPasswordTableSize)]);
    }
    return password;
}

QString baseNameOf(const QString& path) {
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

qint32 PackageBuilder::AddFileToZip(const QString& sPath, QString* sFilename) {
    // Checked here, where the chosen file's name is still known: later the zip run only finds
    // that nothing was packed.
    if (!QFileInfo(sPath).isFile()) {
        throw SessionFailure(makeError(errors::kFileNotFound, sPath));
    }
    QString path = sPath;
    if (!context_.values.NotAnonymize) {
        // A failed copy is "" and stays in the list as an entry of its own; PrepareFile
        // refuses to pack a list with one.
        path = AnonymizeImage(context_, path);
    }
    zip_.AddFileSpec(path);
    const QString baseName = path.isEmpty() ? QString() : baseNameOf(path);
    if (sFilename != nullptr) {
        *sFilename = baseName;
    }
    if (!baseName.isEmpty() && context_.values.MakeCAEFiles) {
        // Opened for appending: two files of one base name share one companion, which then
        // holds the title twice.
        const QString companion = context_.paths.root() + u'/' + baseName + QStringLiteral(".cae");
        QFile file(companion);
        const QByteArray title = toAnsi(context_.settings.LocalAET);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
            file.write(title) != title.size()) {
            throw SessionFailure(makeError(errors::kPermissionDenied, companion));
        }
        file.close();
        zip_.AddFileSpec(companion);
    }
    context_.log.LogDebug(QStringLiteral("File ") + path + QStringLiteral(" added."));
    return 0;
}

bool PackageBuilder::PrepareFile(const QString& sFileSpec) {
    try {
        context_.log.LogDebug(QStringLiteral("Added file ") + sFileSpec +
                              QStringLiteral(" to zipped package"));
        context_.values.ZipFilePassword = MakePassword(context_.settings, 6);
        if (!sFileSpec.isEmpty()) {
            AddFileToZip(sFileSpec);
        }
        // An entry left empty by a failed anonymization: the person chose an image that
        // would be missing from the package.
        bool missingImage = false;
        for (qint32 i = 1; i <= zip_.FileSpecCount(); ++i) {
            missingImage = missingImage || zip_.FileSpec(i).isEmpty();
        }
        if (missingImage) {
            throw SessionFailure(makeError(
                errors::kFileNotFound, QStringLiteral("a chosen image could not be anonymized")));
        }

        const QString root = context_.paths.root();
        const QString tmpZip = context_.paths.tmpZip();
        // A leftover of an earlier failed run would be taken for this run's archive.
        if (QFileInfo::exists(tmpZip) && !removeFile(tmpZip)) {
            throw SessionFailure(makeError(errors::kPermissionDenied, tmpZip));
        }
        zip_.setEncrypt(!context_.values.ZipFilePassword.isEmpty());
        zip_.setBasePath(root);
        zip_.setZipFile(tmpZip);
        zip_.Zip();
        const bool result = zip_.Success();

        if (!QFileInfo(tmpZip).isFile()) {
            throw SessionFailure(makeError(errors::kFileNotFound, tmpZip));
        }
        context_.values.FileNameToSend = MD5File(tmpZip);
        const QString package =
            context_.paths.file(context_.values.FileNameToSend + QStringLiteral(".zip"));
        if (QFileInfo::exists(package)) {
            throw SessionFailure(makeError(errors::kFileAlreadyExists, package));
        }
        if (!QFile::rename(tmpZip, package)) {
            throw SessionFailure(makeError(errors::kPathFileAccessError, package));
        }
        context_.log.LogDebug(QStringLiteral("Preparefile return val = ") + trueFalse(result));
        return result;
    } catch (const OperationCancelled&) {
        // The person's own choice: the trace says so, no error box.
        context_.log.LogDebug(errorDescription(errors::kCancelled));
    } catch (const SessionFailure& failure) {
        showGeneralError(context_.ui, failure.error().number, failure.error().description,
                         QStringLiteral("PrepareFile"));
    } catch (const std::bad_alloc&) {
        const SessionError error = makeError(errors::kOutOfMemory);
        showGeneralError(context_.ui, error.number, error.description,
                         QStringLiteral("PrepareFile"));
    } catch (const std::exception& e) {
        // Whatever an event handler of the zip run threw: the window gets the box, not the
        // exception.
        const SessionError error =
            makeError(errors::kInvalidProcedureCall, QString::fromLocal8Bit(e.what()));
        showGeneralError(context_.ui, error.number, error.description,
                         QStringLiteral("PrepareFile"));
    }
    return false;
}

void PackageBuilder::ClearFileSpecs() {
    zip_.ClearFileSpecs();
}

void PackageBuilder::ClearTempFiles() {
    const QDir root(context_.paths.root());
    const QFileInfoList companions =
        root.entryInfoList({QStringLiteral("*.cae")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& companion : companions) {
        removeFile(companion.absoluteFilePath());
    }
}

}  // namespace quillbox
