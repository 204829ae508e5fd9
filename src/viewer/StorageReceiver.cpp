/*
 * Runs a DICOM storage SCP on its own thread, behind the thin StorageReceiver wrapper. Scp
 * configures DCMTK's DcmSCP to accept every storage class in each receivable syntax, plus
 * verification in plain syntaxes, and to time out idle waits after one second. Each incoming
 * C-STORE is written to a temporary file from the filer, then handed to filer.file(), and the
 * outcome is answered to the sender. Outcomes go to the onFiled callback or, without one, into a
 * list guarded by mutex_. Refused callers are listed the same way for takeRefusals. stop() raises
 * an atomic flag that DcmSCP's stop hooks read, then joins the thread.
 */
#include "viewer/StorageReceiver.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scp.h>

#include <QFile>
#include <atomic>
#include <mutex>
#include <thread>

#include "core/SessionError.h"
#include "viewer/PacsScu.h"

namespace quillbox {

class StorageReceiver::Scp : public DcmSCP {
  public:
    Scp(ReceiverSettings settings, ImageFiler& filer)
        : settings_(std::move(settings)), filer_(filer) {
        setAETitle(settings_.aeTitle.toStdString().c_str());
        setPort(settings_.port);
        // The answer carries this station's configured AE title rather than echoing the title the
        // caller used.
        setRespondWithCalledAETitle(OFFalse);
        // Without lookup, the peer address stays numeric, as it is passed to `accepts` and written
        // into refusals.
        setHostLookupEnabled(OFFalse);
        // Non-blocking waits let the thread look at `stop_` every second.
        setConnectionBlockingMode(DUL_NOBLOCK);
        // Together with stopAfterConnectionTimeout, this one-second wait bounds how long an idle
        // receiver takes to notice stop().
        setConnectionTimeout(1);
        setACSETimeout(static_cast<Uint32>(settings_.timeoutSeconds));
        setDIMSETimeout(static_cast<Uint32>(settings_.timeoutSeconds));
        const OFList<OFString> syntaxes = receivableSyntaxes();
        for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; ++i) {
            addPresentationContext(dcmAllStorageSOPClassUIDs[i], syntaxes);
        }
        OFList<OFString> plain;
        plain.push_back(UID_LittleEndianExplicitTransferSyntax);
        plain.push_back(UID_LittleEndianImplicitTransferSyntax);
        // Verification lets peers test the receiver with C-ECHO; DcmSCP's default handling answers
        // those requests.
        addPresentationContext(UID_VerificationSOPClass, plain);
    }

    void start() {
        const OFCondition opened = openListenPort();
        if (opened.bad()) {
            throw SessionFailure(
                libraryError(ErrorOrigin::Dicom, opened.code(),
                             QStringLiteral("cannot listen for images on port %1: %2")
                                 .arg(settings_.port)
                                 .arg(QString::fromLocal8Bit(opened.text()))));
        }
        // The thread starts only after the port is open, so a port failure is thrown on the
        // caller's thread. The lambda captures `this`, which is why the destructor joins through
        // stop() before Scp goes away.
        thread_ = std::thread([this] { acceptAssociations(); });
    }

    void stop() {
        stop_ = true;
        // The joinable check makes stop() harmless when start() never ran or failed, and when it
        // is called twice, as the destructor does after an explicit stop().
        if (thread_.joinable()) {
            thread_.join();
        }
    }

    std::vector<FiledImage> takeFiled() {
        const std::lock_guard lock(mutex_);
        // Swapping in an empty vector under the lock hands each record out exactly once.
        return std::exchange(filed_, {});
    }

    QStringList takeRefusals() {
        const std::lock_guard lock(mutex_);
        return std::exchange(refusals_, {});
    }

  protected:
    OFBool checkCalledAETitleAccepted(const OFString& calledAE) override {
        // Both sides are trimmed, so a title padded with trailing spaces to 16 characters still
        // matches.
        return QString::fromLatin1(calledAE.c_str()).trimmed() == settings_.aeTitle.trimmed();
    }

    OFBool checkCallingAETitleAccepted(const OFString& callingAE) override {
        const QString title = QString::fromLatin1(callingAE.c_str()).trimmed();
        const QString peer = QString::fromLatin1(getPeerIP().c_str());
        // An empty `accepts` function lets every caller in.
        if (!settings_.accepts || settings_.accepts(title, peer)) {
            return OFTrue;
        }
        const std::lock_guard lock(mutex_);
        refusals_ << title + QStringLiteral(" from ") + peer;
        return OFFalse;
    }

    OFCondition handleIncomingCommand(T_DIMSE_Message* message,
                                      const DcmPresentationContextInfo& context) override {
        // Everything other than C-STORE, including C-ECHO, goes to DcmSCP's own handling.
        if (message->CommandField != DIMSE_C_STORE_RQ) {
            return DcmSCP::handleIncomingCommand(message, context);
        }
        T_DIMSE_C_StoreRQ& request = message->msg.CStoreRQ;
        QString temporary;
        try {
            // When no temporary name can be had, a record carrying only the error description is
            // kept, and the request is answered with 0xA700 without a file being written.
            temporary = filer_.temporaryName();
        } catch (const SessionFailure& failure) {
            record(FiledImage{{}, {}, failure.error().description});
            return sendSTOREResponse(context.presentationContextID, request, 0xA700);
        }
        const OFCondition received = receiveSTORERequest(request, context.presentationContextID,
                                                         temporary.toStdString().c_str());
        if (received.bad()) {
            // The partial file is removed, and the bad condition goes back to DcmSCP with no
            // C-STORE answer sent.
            QFile::remove(temporary);
            return received;
        }
        // The filer decides. A non-empty refusal turns the answer into 0xC000; otherwise the
        // answer is success.
        const FiledImage filed = filer_.file(temporary);
        record(filed);
        // 0xC000: "cannot understand", for an image our checks refused.
        return sendSTOREResponse(context.presentationContextID, request,
                                 filed.refusal.isEmpty() ? 0x0000 : 0xC000);
    }

    // Both hooks read the same flag: an idle wait ends at its next one-second timeout, while a
    // running association is served to its end first.
    OFBool stopAfterConnectionTimeout() override { return stop_.load(); }
    OFBool stopAfterCurrentAssociation() override { return stop_.load(); }

  private:
    // With a callback, the record goes straight to it on this thread and nothing is kept.
    // Otherwise it is queued under the lock for takeFiled.
    void record(const FiledImage& filed) {
        if (settings_.onFiled) {
            settings_.onFiled(filed);
            return;
        }
        const std::lock_guard lock(mutex_);
        filed_.push_back(filed);
    }

    ReceiverSettings settings_;
    ImageFiler& filer_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<FiledImage> filed_;
    QStringList refusals_;
};

StorageReceiver::StorageReceiver(ReceiverSettings settings, ImageFiler& filer)
    : scp_(std::make_unique<Scp>(std::move(settings), filer)) {}

StorageReceiver::~StorageReceiver() {
    scp_->stop();
}

void StorageReceiver::start() {
    scp_->start();
}

void StorageReceiver::stop() {
    scp_->stop();
}

std::vector<FiledImage> StorageReceiver::takeFiled() {
    return scp_->takeFiled();
}

QStringList StorageReceiver::takeRefusals() {
    return scp_->takeRefusals();
}

}  // namespace quillbox
