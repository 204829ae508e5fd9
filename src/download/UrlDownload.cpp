#include <QSaveFile>

#include "core/EventPump.h"
#include "download/FileRetrieval.h"
#include "platform/UrlTransfer.h"

namespace quillbox {
namespace {

const QString kProcedure = QStringLiteral("CopyURLToFile");
// Progress is reported per 1000 bytes, whatever size the blocks libcurl delivers have.
constexpr qint64 kProgressStep = 1000;

}  // namespace

qint32 CopyURLToFile(SessionContext context, const QString& url, const QString& fileName,
                     qint32 lSize) {
    if (url.isEmpty() || fileName.isEmpty()) {
        context.log.LogError(errors::kInvalidProcedureCall,
                             errorDescription(errors::kInvalidProcedureCall), kProcedure);
        return 0;
    }
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly)) {
        context.log.LogError(errors::kPathFileAccessError, fileName, kProcedure);
        return 0;
    }
    EventPump pump(context.ui);
    qint64 received = 0;
    qint64 reported = 0;
    const std::optional<UrlTransferFailure> failure = fetchUrl(url, file, [&](qint64 total) {
        received = total;
        while (reported + kProgressStep <= received) {
            reported += kProgressStep;
            context.events.raiseSendProgress(qint32(reported), lSize);
        }
        pump.pumpIfDue();
    });
    if (received > reported) {
        context.events.raiseSendProgress(qint32(received), lSize);
    }

    if (failure) {
        // QSaveFile drops its temporary file: an older copy under this name stays.
        file.cancelWriting();
        context.log.LogError(failure->number,
                             failure->libraryText + QStringLiteral(" (") + url + u')', kProcedure);
        ShowLastResponseInfo(context.ui, failure->number, failure->libraryText);
        return 0;
    }
    if (!file.commit()) {
        context.log.LogError(errors::kPathFileAccessError, fileName, kProcedure);
        return 0;
    }
    if (received != lSize) {
        context.ui.showMessage(
            QStringLiteral("File not available on the server or damaged. Check configuration "
                           "options."),
            QString(), MessageIcon::Critical, MessageButtons::Ok);
    }
    return 0;
}

}  // namespace quillbox
