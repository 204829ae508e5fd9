#include "StandInReceiver.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scp.h>
#include <dcmtk/oflog/oflog.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QUuid>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>

#include "StandInViewer.h"

namespace quillbox::standin {
namespace {

// The transfer syntaxes a stock DICOM receiver takes without being told otherwise.
const char* const kAcceptedSyntaxes[] = {UID_LittleEndianExplicitTransferSyntax,
                                         UID_BigEndianExplicitTransferSyntax,
                                         UID_LittleEndianImplicitTransferSyntax};

void note(char level, const QString& text) {
    std::fprintf(stderr, "%c: %s\n", level, text.toLocal8Bit().constData());
    std::fflush(stderr);
}

class Receiver : public DcmSCP {
  public:
    Receiver(QString folder, const ReceiverOptions& options)
        : folder_(std::move(folder)), options_(options) {
        DcmSCPConfig& config = getConfig();
        config.setPort(options.port);
        config.setAETitle(options.aeTitle.toStdString().c_str());
        config.forceAssociationRefuse(options.refuse);
        config.setACSETimeout(30);
        config.setDIMSETimeout(60);
        config.setHostLookupEnabled(OFFalse);
        // Looks up from waiting every second, to end itself once its folder is gone.
        config.setConnectionBlockingMode(DUL_NOBLOCK);
        config.setConnectionTimeout(1);
        OFList<OFString> syntaxes;
        for (const char* syntax : kAcceptedSyntaxes) {
            syntaxes.push_back(syntax);
        }
        config.addPresentationContext(UID_VerificationSOPClass, syntaxes);
        for (int i = 0; i < numberOfDcmAllStorageSOPClassUIDs; ++i) {
            config.addPresentationContext(dcmAllStorageSOPClassUIDs[i], syntaxes);
        }
    }

    // A receiver started a moment before its folder's owner stopped looking for it (the
    // process id was not written yet) would otherwise run on for good.
    bool folderGone() const { return !QFileInfo::exists(folder_); }

  protected:
    OFBool stopAfterConnectionTimeout() override { return folderGone(); }
    OFBool stopAfterCurrentAssociation() override { return folderGone(); }

    OFBool checkCalledAETitleAccepted(const OFString& calledAE) override {
        const bool accepted = QString::fromLatin1(calledAE.c_str()) == options_.aeTitle;
        if (!accepted) {
            note('I', QStringLiteral("called AE title \"") + QString::fromLatin1(calledAE.c_str()) +
                          QStringLiteral("\" is not ours (\"") + options_.aeTitle +
                          QStringLiteral("\")"));
        }
        return accepted;
    }

    // Every refusal is an error in the viewer's log: a sender that connects only to see
    // whether the port is open leaves one behind too.
    void refuseAssociation(const DcmRefuseReasonType reason) override {
        note('E', QStringLiteral("association refused (reason %1)").arg(static_cast<int>(reason)));
        DcmSCP::refuseAssociation(reason);
    }

    OFCondition handleIncomingCommand(T_DIMSE_Message* message,
                                      const DcmPresentationContextInfo& context) override {
        if (message->CommandField != DIMSE_C_STORE_RQ) {
            return DcmSCP::handleIncomingCommand(message, context);
        }
        T_DIMSE_C_StoreRQ& request = message->msg.CStoreRQ;
        DcmDataset* received = nullptr;
        const OFCondition status =
            receiveSTORERequest(request, context.presentationContextID, received);
        const std::unique_ptr<DcmDataset> data(received);
        if (status.bad()) {
            note('E', QStringLiteral("receiving C-STORE failed: ") +
                          QString::fromLocal8Bit(status.text()));
            return status;
        }
        const Uint16 answer =
            file(*data, context.acceptedTransferSyntax, request.AffectedSOPInstanceUID)
                ? STATUS_Success
                : STATUS_STORE_Refused_OutOfResources;
        if (options_.responseDelayMs > 0) {
            QThread::msleep(static_cast<unsigned long>(options_.responseDelayMs));
        }
        return sendSTOREResponse(context.presentationContextID, request, answer);
    }

  private:
    // Writes the image to "Incoming/", then hands it to the catalogue, which moves it into
    // "Images/"; false (with the reason logged) when any step fails.
    bool file(DcmDataset& data, const OFString& transferSyntax, const char* instance) {
        const QString incoming = QDir(folder_).filePath(
            QStringLiteral("Incoming/") + QUuid::createUuid().toString(QUuid::WithoutBraces) +
            QStringLiteral(".dcm"));
        DcmFileFormat image(&data);
        const OFCondition saved =
            image.saveFile(OFFilename(QFile::encodeName(incoming).constData()),
                           DcmXfer(transferSyntax.c_str()).getXfer());
        if (saved.bad()) {
            note('E', QStringLiteral("cannot write ") + incoming + QStringLiteral(": ") +
                          QString::fromLocal8Bit(saved.text()));
            QFile::remove(incoming);
            return false;
        }
        try {
            catalogueImage(folder_, incoming, false);
        } catch (const std::exception& error) {
            note('E', QString::fromLocal8Bit(error.what()));
            QFile::remove(incoming);
            return false;
        }
        note('I', QStringLiteral("stored ") + QString::fromLatin1(instance));
        return true;
    }

    QString folder_;
    ReceiverOptions options_;
};

}  // namespace

void runReceiver(const QString& folder, const ReceiverOptions& options) {
    // The receiver's log is the viewer's log: associations and their fate, as a stock
    // receiver would print them.
    OFLog::configure(OFLogger::INFO_LOG_LEVEL);
    Receiver receiver(folder, options);
    OFCondition status = receiver.openListenPort();
    if (status.good()) {
        // What the fixture waits for: probing the port would leave a refusal in this log.
        note('I', QStringLiteral("listening on port %1").arg(options.port));
        status = receiver.acceptAssociations();
    }
    if (status != NET_EC_StopAfterConnectionTimeout && status != NET_EC_StopAfterAssociation) {
        throw std::runtime_error(std::string("receiver stopped: ") + status.text());
    }
}

}  // namespace quillbox::standin
