#include "viewer/ViewerAssociation.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/assoc.h>
#include <dcmtk/dcmnet/dcmtrans.h>
#include <dcmtk/dcmnet/dimse.h>
#include <dcmtk/dcmnet/dul.h>
#include <poll.h>

#include <QFile>
#include <QThread>
#include <algorithm>
#include <utility>

#include "core/SessionError.h"

namespace quillbox {
namespace {

constexpr const char* kCallingAeTitle = "Quillbox";
constexpr int kAcseTimeoutSeconds = 30;
// How long the viewer may take to answer one image.
constexpr int kAnswerTimeoutSeconds = 60;
// Between two looks for the answer, and between two tries at a port nobody listens on yet.
constexpr int kWaitSliceMs = 20;
// DICOM allows 128 presentation contexts in one association (odd IDs 1 to 255).
constexpr int kLastPresentationContextId = 255;

QString libraryText(const OFCondition& condition) {
    return QString::fromLocal8Bit(condition.text());
}

// The viewer's reason for rejecting an association, in words.
QString rejectionText(const T_ASC_RejectParameters& rejection, const std::string& calledAeTitle) {
    QString text = QStringLiteral("the viewer rejected the association ");
    text += rejection.result == ASC_RESULT_REJECTEDTRANSIENT ? QStringLiteral("for now")
                                                             : QStringLiteral("permanently");
    switch (rejection.reason) {
        case ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED:
            return text + QStringLiteral(": called AE title ") +
                   QString::fromStdString(calledAeTitle) + QStringLiteral(" not recognised");
        case ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED:
            return text + QStringLiteral(": calling AE title ") + QLatin1String(kCallingAeTitle) +
                   QStringLiteral(" not recognised");
        case ASC_REASON_SU_APPCONTEXTNAMENOTSUPPORTED:
            return text + QStringLiteral(": application context not supported");
        case ASC_REASON_SP_ACSE_PROTOCOLVERSIONNOTSUPPORTED:
            return text + QStringLiteral(": protocol version not supported");
        case ASC_REASON_SP_PRES_TEMPORARYCONGESTION:
            return text + QStringLiteral(": temporary congestion");
        case ASC_REASON_SP_PRES_LOCALLIMITEXCEEDED:
            return text + QStringLiteral(": too many associations");
        case ASC_REASON_SU_NOREASON:
        case ASC_REASON_SP_ACSE_NOREASON:
            break;
    }
    return text + QStringLiteral(" (no reason given)");
}

// Frees what a request left behind when no association came of it.
struct AssociationDestroy {
    void operator()(T_ASC_Association* association) const { ASC_destroyAssociation(&association); }
};

struct ParametersDestroy {
    void operator()(T_ASC_Parameters* parameters) const {
        ASC_destroyAssociationParameters(&parameters);
    }
};

}  // namespace

void ViewerAssociation::NetworkDrop::operator()(T_ASC_Network* network) const {
    ASC_dropNetwork(&network);
}

void ViewerAssociation::AssociationAbort::operator()(T_ASC_Association* association) const {
    ASC_abortAssociation(association);
    ASC_destroyAssociation(&association);
}

ViewerAssociation::ViewerAssociation(quint16 port, const QString& calledAeTitle,
                                     SyntaxesBySopClass syntaxes)
    : target_(calledAeTitle + QStringLiteral("@127.0.0.1:") + QString::number(port)),
      port_(port),
      calledAeTitle_(calledAeTitle.toStdString()),
      syntaxes_(std::move(syntaxes)) {}

ViewerAssociation::~ViewerAssociation() = default;

void ViewerAssociation::failOn(const QString& what, const QString& why, int number,
                               ErrorOrigin origin) const {
    const QString text = what + target_ + QStringLiteral(": ") + why;
    throw SessionFailure(origin == ErrorOrigin::Program ? SessionError{number, text}
                                                        : libraryError(origin, number, text));
}

bool ViewerAssociation::tryOpen() {
    if (!network_) {
        T_ASC_Network* network = nullptr;
        OFCondition status = ASC_initializeNetwork(NET_REQUESTOR, 0, kAcseTimeoutSeconds, &network);
        if (status.bad()) {
            failOn(QStringLiteral("DICOM network for "), libraryText(status), status.code());
        }
        network_.reset(network);
        status = ASC_setTransportLayer(network, &transport_, 0);
        if (status.bad()) {
            failOn(QStringLiteral("DICOM network for "), libraryText(status), status.code());
        }
    }
    T_ASC_Parameters* rawParameters = nullptr;
    OFCondition status = ASC_createAssociationParameters(&rawParameters, ASC_DEFAULTMAXPDU);
    std::unique_ptr<T_ASC_Parameters, ParametersDestroy> parameters(rawParameters);
    if (status.bad()) {
        failOn(QStringLiteral("Association with "), libraryText(status), status.code());
    }
    ASC_setAPTitles(rawParameters, kCallingAeTitle, calledAeTitle_.c_str(), nullptr);
    const std::string peer = "127.0.0.1:" + std::to_string(port_);
    ASC_setPresentationAddresses(rawParameters, "localhost", peer.c_str());

    // Per SOP class: each transfer syntax its files are in, sent as they are, and one context
    // offering both little endian encodings, into which a file is converted whose own syntax
    // the viewer did not take.
    int id = 1;
    const auto propose = [&](const std::string& sopClass, std::vector<const char*> offered) {
        if (id <= kLastPresentationContextId) {
            ASC_addPresentationContext(rawParameters, static_cast<T_ASC_PresentationContextID>(id),
                                       sopClass.c_str(), offered.data(),
                                       static_cast<int>(offered.size()));
            id += 2;
        }
    };
    for (const auto& [sopClass, ownSyntaxes] : syntaxes_) {
        for (const std::string& own : ownSyntaxes) {
            propose(sopClass, {own.c_str()});
        }
        propose(sopClass,
                {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax});
    }

    T_ASC_Association* rawAssociation = nullptr;
    status = ASC_requestAssociation(network_.get(), rawParameters, &rawAssociation);
    std::unique_ptr<T_ASC_Association, AssociationDestroy> attempt(rawAssociation);
    if (rawAssociation != nullptr) {
        parameters.release();  // the association frees its parameters
    }
    if (status.bad()) {
        if (status == DUL_ASSOCIATIONREJECTED) {
            T_ASC_RejectParameters rejection{};
            ASC_getRejectParameters(rawParameters, &rejection);
            failOn(QStringLiteral("Association with "), rejectionText(rejection, calledAeTitle_),
                   status.code());
        }
        if (status.module() == OFM_dcmnet && status.code() == DULC_TCPINITERROR) {
            lastConnectError_ = libraryText(status);
            return false;
        }
        failOn(QStringLiteral("Association with "), libraryText(status), status.code());
    }
    association_.reset(attempt.release());
    if (ASC_countAcceptedPresentationContexts(rawParameters) == 0) {
        failOn(QStringLiteral("Association with "),
               QStringLiteral("the viewer accepted none of the proposed presentation contexts"),
               errors::kInvalidProcedureCall, ErrorOrigin::Program);
    }
    return true;
}

void ViewerAssociation::open(QDeadlineTimer listenDeadline,
                             const std::function<void()>& whileWaiting) {
    if (association_) {
        return;
    }
    while (!tryOpen()) {
        if (listenDeadline.hasExpired()) {
            failOn(QStringLiteral("Association with "),
                   QStringLiteral("nothing listens on 127.0.0.1:") + QString::number(port_) +
                       QStringLiteral(" (") + lastConnectError_ + u')',
                   DULC_TCPINITERROR);
        }
        if (whileWaiting) {
            whileWaiting();
        }
        QThread::msleep(static_cast<unsigned long>(
            std::clamp<qint64>(listenDeadline.remainingTime(), 0, kWaitSliceMs)));
    }
}

void ViewerAssociation::send(const QString& path, QDeadlineTimer listenDeadline,
                             const std::function<void()>& whileWaiting) {
    const QString what = QStringLiteral("C-STORE of ") + path + QStringLiteral(" to ");
    DcmFileFormat file;
    OFCondition status = file.loadFile(OFFilename(QFile::encodeName(path).constData()));
    if (status.bad()) {
        failOn(what, QStringLiteral("cannot read it as DICOM (") + libraryText(status) + u')',
               status.code());
    }
    DcmDataset& data = *file.getDataset();
    OFString sopClass;
    OFString sopInstance;
    data.findAndGetOFString(DCM_SOPClassUID, sopClass);
    data.findAndGetOFString(DCM_SOPInstanceUID, sopInstance);
    if (sopClass.empty() || sopInstance.empty()) {
        failOn(what, QStringLiteral("the file has no SOP Class or SOP Instance UID"),
               errors::kInvalidProcedureCall, ErrorOrigin::Program);
    }
    open(listenDeadline, whileWaiting);

    // The file's own transfer syntax where the viewer took it, else little endian.
    const E_TransferSyntax own = data.getOriginalXfer();
    T_ASC_PresentationContextID context = 0;
    E_TransferSyntax chosen = EXS_Unknown;
    for (const E_TransferSyntax candidate :
         {own, EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
        if (candidate == EXS_Unknown) {
            continue;
        }
        context = ASC_findAcceptedPresentationContextID(association_.get(), sopClass.c_str(),
                                                        DcmXfer(candidate).getXferID());
        if (context != 0) {
            chosen = candidate;
            break;
        }
    }
    if (context == 0) {
        failOn(what,
               QStringLiteral("the viewer accepted no presentation context for SOP class ") +
                   QString::fromLatin1(sopClass.c_str()),
               errors::kInvalidProcedureCall, ErrorOrigin::Program);
    }
    if (chosen != own) {
        data.chooseRepresentation(chosen, nullptr);
        if (!data.canWriteXfer(chosen, own)) {
            failOn(what,
                   QStringLiteral("the file cannot be converted to ") +
                       QString::fromLatin1(DcmXfer(chosen).getXferName()),
                   errors::kInvalidProcedureCall, ErrorOrigin::Program);
        }
    }

    T_DIMSE_Message request{};
    request.CommandField = DIMSE_C_STORE_RQ;
    T_DIMSE_C_StoreRQ& store = request.msg.CStoreRQ;
    store.MessageID = association_->nextMsgID++;
    OFStandard::strlcpy(store.AffectedSOPClassUID, sopClass.c_str(),
                        sizeof store.AffectedSOPClassUID);
    OFStandard::strlcpy(store.AffectedSOPInstanceUID, sopInstance.c_str(),
                        sizeof store.AffectedSOPInstanceUID);
    store.Priority = DIMSE_PRIORITY_MEDIUM;
    store.DataSetType = DIMSE_DATASET_PRESENT;
    status = DIMSE_sendMessageUsingMemoryData(association_.get(), context, &request, nullptr, &data,
                                              nullptr, nullptr);
    if (status.bad()) {
        failOn(what, libraryText(status), status.code());
    }

    // The answer is awaited here rather than inside DCMTK so that the window stays served and
    // the person can stop a run whose viewer takes its time.
    const DcmNativeSocketType socket =
        PromptAckTransport::socketOf(DUL_getTransportConnection(association_->DULassociation));
    const QDeadlineTimer answerDeadline(kAnswerTimeoutSeconds * 1000);
    while (!ASC_dataWaiting(association_.get(), 0)) {
        if (answerDeadline.hasExpired()) {
            failOn(what, QStringLiteral("no answer within %1 seconds").arg(kAnswerTimeoutSeconds),
                   DULC_READTIMEOUT);
        }
        if (socket >= 0) {
            pollfd readable{socket, POLLIN, 0};
            ::poll(&readable, 1, kWaitSliceMs);
        } else {
            QThread::msleep(kWaitSliceMs);
        }
        if (whileWaiting) {
            whileWaiting();
        }
    }
    T_DIMSE_Message answer{};
    T_ASC_PresentationContextID answerContext = 0;
    DcmDataset* detail = nullptr;
    status = DIMSE_receiveCommand(association_.get(), DIMSE_NONBLOCKING, kAnswerTimeoutSeconds,
                                  &answerContext, &answer, &detail);
    delete detail;
    if (status.bad()) {
        failOn(what, libraryText(status), status.code());
    }
    if (answer.CommandField != DIMSE_C_STORE_RSP ||
        answer.msg.CStoreRSP.MessageIDBeingRespondedTo != store.MessageID) {
        failOn(what, QStringLiteral("the viewer answered with another message"),
               errors::kInvalidProcedureCall, ErrorOrigin::Program);
    }
    // The request can go through while the viewer refused the image.
    const Uint16 answerStatus = answer.msg.CStoreRSP.DimseStatus;
    if (answerStatus != STATUS_Success && !DICOM_WARNING_STATUS(answerStatus)) {
        failOn(what,
               QStringLiteral("refused with status 0x") +
                   QString::number(answerStatus, 16).rightJustified(4, u'0'),
               answerStatus);
    }
}

void ViewerAssociation::release() {
    if (!association_) {
        return;
    }
    // Every image has its answer by now; a release the viewer does not confirm changes nothing
    // of that, so its outcome is not examined.
    ASC_releaseAssociation(association_.get());
    T_ASC_Association* released = association_.release();
    ASC_destroyAssociation(&released);
}

}  // namespace quillbox
