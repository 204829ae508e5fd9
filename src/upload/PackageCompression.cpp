#include "upload/PackageCompression.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <mutex>

#include "core/EventPump.h"
#include "core/SessionError.h"
#include "core/SessionLog.h"
#include "upload/ImageCompression.h"

namespace quillbox {

// Filled by the zip workers, read by the session's thread once the run is over.
struct PackageCompression::Outcomes {
    QStringList copies;           // in the order of the package list, each once
    QStringList rewrittenOnDisk;  // already JPEG-LS in their files
    std::mutex mutex;
    QHash<QString, CompressionOutcome> byCopy;

    void record(const QString& copy, CompressionOutcome outcome) {
        const std::lock_guard lock(mutex);
        byCopy.insert(copy, std::move(outcome));
    }
};

namespace {

bool compressionWanted(const SessionContext& context) {
    const std::optional<ImageCompression> choice =
        imageCompressionNamed(context.settings.CompressImages);
    if (!choice) {
        // Unreadable as a choice: the images go as the anonymizer wrote them, which every
        // receiver takes; the log says why they were not made smaller.
        context.log.LogError(errors::kInvalidProcedureCall,
                             QStringLiteral("CompressImages=%1 is not a choice this program "
                                            "knows (None or JPEG-LS); images are packed as "
                                            "they are")
                                 .arg(context.settings.CompressImages),
                             QStringLiteral("PrepareFile"));
        return false;
    }
    return *choice == ImageCompression::JpegLsLossless && !context.values.NotAnonymize;
}

// The anonymizer's copies in the package list, each once; companions and chosen files stay.
QStringList copiesIn(const SessionContext& context, const clsZip& zip) {
    const QDir temp(context.paths.temp());
    QStringList copies;
    for (qint32 i = 1; i <= zip.FileSpecCount(); ++i) {
        const QFileInfo entry(zip.FileSpec(i));
        if (entry.absoluteDir() == temp && entry.suffix() == QStringLiteral("dcm") &&
            !copies.contains(entry.absoluteFilePath())) {
            copies << entry.absoluteFilePath();
        }
    }
    return copies;
}

}  // namespace

PackageCompression::PackageCompression(SessionContext context, clsZip& zip)
    : context_(context), zip_(zip), previous_(zip.packing().content) {
    if (!compressionWanted(context_)) {
        return;
    }
    outcomes_ = std::make_shared<Outcomes>();
    outcomes_->copies = copiesIn(context_, zip_);
    // A copy packed in pieces is streamed from its file, so it is rewritten there first, on
    // worker threads while the window is kept alive.
    QStringList large;
    for (const QString& copy : std::as_const(outcomes_->copies)) {
        if (QFileInfo(copy).size() > zip_.packing().wholeEntryBytes) {
            large << copy;
        }
    }
    EventPump pump(context_.ui);
    const std::vector<CompressionOutcome> rewritten =
        compressAllToJpegLs(large, [&pump] { pump.pumpIfDue(); });
    for (qsizetype i = 0; i < large.size(); ++i) {
        outcomes_->record(large.at(i), rewritten.at(size_t(i)));
    }
    outcomes_->rewrittenOnDisk = large;
    std::shared_ptr<Outcomes> outcomes = outcomes_;
    clsZip::Packing packing = zip_.packing();
    packing.content = [outcomes](const QString& path) -> std::optional<QByteArray> {
        const QString copy = QFileInfo(path).absoluteFilePath();
        // Both lists stay as they are while the run goes on.
        if (!outcomes->copies.contains(copy) || outcomes->rewrittenOnDisk.contains(copy)) {
            return std::nullopt;
        }
        QByteArray bytes;
        CompressionOutcome outcome = jpegLsBytesOf(copy, bytes);
        const bool compressed = outcome.compressed;
        outcomes->record(copy, std::move(outcome));
        return compressed ? std::optional<QByteArray>(std::move(bytes)) : std::nullopt;
    };
    zip_.setPacking(packing);
}

PackageCompression::~PackageCompression() {
    clsZip::Packing packing = zip_.packing();
    packing.content = previous_;
    zip_.setPacking(packing);
}

void PackageCompression::report() {
    if (!outcomes_) {
        return;
    }
    qsizetype compressed = 0;
    for (const QString& copy : std::as_const(outcomes_->copies)) {
        const CompressionOutcome outcome = outcomes_->byCopy.value(copy);
        if (outcome.error) {
            throw SessionFailure(*outcome.error);
        }
        if (outcome.compressed) {
            ++compressed;
        } else if (!outcome.keptBecause.isEmpty()) {
            context_.log.LogDebugOnly(copy + QStringLiteral(" packed as it is: ") +
                                      outcome.keptBecause);
        }
    }
    context_.log.LogDebug(QStringLiteral("%1 of %2 image(s) compressed losslessly (JPEG-LS)")
                              .arg(compressed)
                              .arg(outcomes_->copies.size()));
}

}  // namespace quillbox
