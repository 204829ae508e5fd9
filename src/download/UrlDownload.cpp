#include <QCoreApplication>
#include <QSaveFile>

#include "core/EventPump.h"
#include "core/OperationBoundary.h"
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
    std::optional<UrlTransferFailure> transferFailure;
    const std::optional<SessionError> error =
        runReportedOperation(context, kProcedure, FailureReport::errorLogOnly(), [&] {
            if (url.isEmpty() || fileName.isEmpty()) {
                throw SessionFailure(makeError(errors::kInvalidProcedureCall));
            }
            QSaveFile file(fileName);
            if (!file.open(QIODevice::WriteOnly)) {
                throw SessionFailure(makeError(errors::kPathFileAccessError, fileName));
            }
            EventPump pump(context.ui);
            qint64 received = 0;
            qint64 reported = 0;
            // QSaveFile drops its temporary file unless committed: whatever ends the transfer
            // (a failure, a cancel from the pump), an older copy under this name stays.
            transferFailure = fetchUrl(url, file, [&](qint64 total) {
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
            if (transferFailure) {
                throw SessionFailure(
                    withDetail(libraryError(transferFailure->origin, transferFailure->number,
                                            transferFailure->libraryText),
                               url));
            }
            if (!file.commit()) {
                throw SessionFailure(makeError(errors::kPathFileAccessError, fileName));
            }
            if (received != lSize) {
                context.ui.showMessage(
                    QCoreApplication::translate("UrlDownload",
                                                "File not available on the server or damaged. "
                                                "Check configuration options."),
                    QString(), MessageIcon::Critical, MessageButtons::Ok);
            }
        });
    // The server's own words follow the log line: the person sees why the server refused.
    if (error && transferFailure) {
        ShowLastResponseInfo(context.ui, transferFailure->number, transferFailure->libraryText);
    }
    return 0;
}

}  // namespace quillbox
