/*
 * Sends DICOM files to a receiver using DCMTK's association and DIMSE calls, keeping one
 * association open across successive send() calls. The network is created once with
 * PromptAckTransport as its transport layer. tryOpen proposes contexts for each SOP class in
 * syntaxes_, and open() retries it while nothing listens on the port yet, until the deadline. For
 * each file, send() loads it, picks the accepted context, converts the data set to that context's
 * syntax, sends the C-STORE, then polls for the answer while calling whileWaiting, and reads the
 * answer. Problems with one image are thrown as ImageNotStored and returned as a reason, while
 * problems with the association itself are thrown as SessionFailure through failOn. A failed send
 * or read drops the association so the next send opens a fresh one. verify() runs a C-ECHO, and
 * release() ends the association gracefully.
 */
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
#include <vector>

#include "core/SessionError.h"
#include "platform/DicomFileIo.h"
#include "platform/DicomImageBounds.h"
#include "viewer/DicomDecoders.h"

namespace quillbox {
namespace {

// Between two looks for the answer, and between two tries at a port nobody listens on yet.
constexpr int kWaitSliceMs = 20;
// DICOM allows 128 presentation contexts in one association (odd IDs 1 to 255).
constexpr int kLastPresentationContextId = 255;

QString libraryText(const OFCondition& condition) {
    return QString::fromLocal8Bit(condition.text());
}

// An image the receiver did not store, and why; caught in send(), never leaves this file.
struct ImageNotStored {
    QString reason;
};

// The receiver's reason for rejecting an association, in words.
QString rejectionText(const T_ASC_RejectParameters& rejection, const std::string& calledAeTitle,
                      const std::string& callingAeTitle) {
    // For example: "the receiver rejected the association permanently: calling AE title VIEWER not
    // recognised".
    QString text = QStringLiteral("the receiver rejected the association ");
    text += rejection.result == ASC_RESULT_REJECTEDTRANSIENT ? QStringLiteral("for now")
                                                             : QStringLiteral("permanently");
    switch (rejection.reason) {
        case ASC_REASON_SU_CALLEDAETITLENOTRECOGNIZED:
            return text + QStringLiteral(": called AE title ") +
                   QString::fromStdString(calledAeTitle) + QStringLiteral(" not recognised");
        case ASC_REASON_SU_CALLINGAETITLENOTRECOGNIZED:
            return text + QStringLiteral(": calling AE title ") +
                   QString::fromStdString(callingAeTitle) + QStringLiteral(" not recognised");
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
    // Both no-reason codes end here with " (no reason given)".
    return text + QStringLiteral(" (no reason given)");
}

// Frees what a request left behind when no association came of it.
struct AssociationDestroy {
    // ASC_destroyAssociation takes a pointer to the pointer, so it is given the deleter's local
    // copy.
    void operator()(T_ASC_Association* association) const { ASC_destroyAssociation(&association); }
};

struct ParametersDestroy {
    void operator()(T_ASC_Parameters* parameters) const {
        ASC_destroyAssociationParameters(&parameters);
    }
};

bool isUncompressedLittleEndian(const std::string& syntax) {
    return syntax == UID_LittleEndianExplicitTransferSyntax ||
           syntax == UID_LittleEndianImplicitTransferSyntax;
}

// Per SOP class: one context for each other syntax its files are in, sent as they are, and
// one offering both little endian encodings, into which a file is converted (decompressed if
// need be) whose own syntax the receiver did not take.
void proposeContexts(T_ASC_Parameters* parameters, const SyntaxesBySopClass& syntaxes) {
    // Context IDs must be odd, so they start at 1 and step by 2. Once past 255, further proposals
    // are skipped, and images of those SOP classes later find no accepted context.
    int id = 1;
    // `offered` is taken by value, so the array of pointers lives for the call. The pointers
    // themselves point into `syntaxes` or at library constants, both of which outlive it.
    const auto propose = [&](const std::string& sopClass, std::vector<const char*> offered) {
        if (id <= kLastPresentationContextId) {
            ASC_addPresentationContext(parameters, static_cast<T_ASC_PresentationContextID>(id),
                                       sopClass.c_str(), offered.data(),
                                       static_cast<int>(offered.size()));
            id += 2;
        }
    };
    // Example: a SOP class whose files are in JPEG Lossless and in explicit little endian gets
    // context 1 offering JPEG Lossless only, and context 3 offering both little endian syntaxes.
    for (const auto& [sopClass, ownSyntaxes] : syntaxes) {
        for (const std::string& own : ownSyntaxes) {
            if (!isUncompressedLittleEndian(own)) {
                propose(sopClass, {own.c_str()});
            }
        }
        propose(sopClass,
                {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax});
    }
}

struct LoadedImage {
    DcmFileFormat file;
    std::string sopClass;
    std::string sopInstance;
};

void loadImage(const QString& path, LoadedImage& image) {
    // Checked again here, not only when the run looked at it: the file may have changed since.
    try {
        loadDicomFile(image.file, path);
    } catch (const SessionFailure& failure) {
        QString why = failure.error().description;
        // The failure text may begin with "<path>: ", and the caller's message already names the
        // path. So "/x/a.dcm: bad header" is shortened to "bad header".
        if (why.startsWith(path + QStringLiteral(": "))) {
            why.remove(0, path.size() + 2);
        }
        throw ImageNotStored{QStringLiteral("cannot read it as DICOM (") + why + u')'};
    }
    OFString sopClass;
    OFString sopInstance;
    image.file.getDataset()->findAndGetOFString(DCM_SOPClassUID, sopClass);
    image.file.getDataset()->findAndGetOFString(DCM_SOPInstanceUID, sopInstance);
    // Both UIDs are needed: the class selects the presentation context and the instance is named
    // in the C-STORE request.
    if (sopClass.empty() || sopInstance.empty()) {
        throw ImageNotStored{QStringLiteral("the file has no SOP Class or SOP Instance UID")};
    }
    image.sopClass = sopClass.c_str();
    image.sopInstance = sopInstance.c_str();
}

// Brings the data set into `chosen`; decompresses when the file's own syntax is compressed.
void convert(DcmDataset& data, E_TransferSyntax chosen, E_TransferSyntax own) {
    // A file already in the chosen syntax is sent unchanged, with no decoding.
    if (chosen == own) {
        return;
    }
    registerDicomDecoders();
    // An empty result means the pixel data is now encoded in `chosen`; otherwise it is the reason
    // it could not be.
    QString refusal = changePixelEncoding(data, chosen);
    // Even after the pixel data is changed, the data set must also report that it can be written
    // in `chosen` from `own`, or the send would fail later.
    if (refusal.isEmpty() && !data.canWriteXfer(chosen, own)) {
        refusal = QStringLiteral("no writer for that encoding");
    }
    if (!refusal.isEmpty()) {
        throw ImageNotStored{QStringLiteral("the receiver takes it only as ") +
                             QString::fromLatin1(DcmXfer(chosen).getXferName()) +
                             QStringLiteral(", and it cannot be converted from ") +
                             QString::fromLatin1(DcmXfer(own).getXferName()) +
                             QStringLiteral(" (") + refusal + u')'};
    }
}

}  // namespace

void ViewerAssociation::NetworkDrop::operator()(T_ASC_Network* network) const {
    ASC_dropNetwork(&network);
}

// Used by association_, so resetting it after a failed send, or destroying this object, aborts the
// association rather than releasing it.
void ViewerAssociation::AssociationAbort::operator()(T_ASC_Association* association) const {
    ASC_abortAssociation(association);
    ASC_destroyAssociation(&association);
}

// The AE titles are converted once and kept, because their c_str() pointers are handed to DCMTK at
// every reopening.
ViewerAssociation::ViewerAssociation(DicomDestination destination, SyntaxesBySopClass syntaxes)
    : destination_(std::move(destination)),
      calledAeTitle_(destination_.calledAeTitle.toStdString()),
      callingAeTitle_(destination_.callingAeTitle.toStdString()),
      syntaxes_(std::move(syntaxes)) {}

ViewerAssociation::~ViewerAssociation() = default;

// This always throws. Program-origin errors build a SessionError directly; library errors go
// through libraryError.
void ViewerAssociation::failOn(const QString& what, const QString& why, int number,
                               ErrorOrigin origin) const {
    const QString text = what + destination_.text() + QStringLiteral(": ") + why;
    throw SessionFailure(origin == ErrorOrigin::Program ? SessionError{number, text}
                                                        : libraryError(origin, number, text));
}

void ViewerAssociation::ensureNetwork() {
    // The network is made once and reused by every later reopening.
    if (network_) {
        return;
    }
    // Bounds the TCP connect too, which otherwise waits as long as the system does for a
    // host that drops the packets.
    dcmConnectionTimeout.set(destination_.timeoutSeconds);
    T_ASC_Network* network = nullptr;
    // NET_REQUESTOR with port 0 sets up outgoing associations only.
    OFCondition status =
        ASC_initializeNetwork(NET_REQUESTOR, 0, destination_.timeoutSeconds, &network);
    if (status.bad()) {
        failOn(QStringLiteral("DICOM network for "), libraryText(status), status.code());
    }
    network_.reset(network);
    // Every association on this network then gets a PromptAckConnection, whose socket awaitAnswer
    // polls.
    status = ASC_setTransportLayer(network, &transport_, 0);
    if (status.bad()) {
        failOn(QStringLiteral("DICOM network for "), libraryText(status), status.code());
    }
}

bool ViewerAssociation::tryOpen() {
    ensureNetwork();
    T_ASC_Parameters* rawParameters = nullptr;
    // The parameters belong to `parameters` until an association takes them over.
    OFCondition status = ASC_createAssociationParameters(&rawParameters, ASC_DEFAULTMAXPDU);
    std::unique_ptr<T_ASC_Parameters, ParametersDestroy> parameters(rawParameters);
    if (status.bad()) {
        failOn(QStringLiteral("Association with "), libraryText(status), status.code());
    }
    ASC_setAPTitles(rawParameters, callingAeTitle_.c_str(), calledAeTitle_.c_str(), nullptr);
    const std::string peer =
        destination_.host.toStdString() + ':' + std::to_string(destination_.port);
    // "localhost" is this side's presentation address, and the peer is written as "host:port".
    ASC_setPresentationAddresses(rawParameters, "localhost", peer.c_str());
    proposeContexts(rawParameters, syntaxes_);

    T_ASC_Association* rawAssociation = nullptr;
    status = ASC_requestAssociation(network_.get(), rawParameters, &rawAssociation);
    // A failed request may still leave an association object behind; `attempt` destroys it along
    // with the parameters it now owns. rawParameters stays valid for ASC_getRejectParameters below
    // until `attempt` goes out of scope.
    std::unique_ptr<T_ASC_Association, AssociationDestroy> attempt(rawAssociation);
    if (rawAssociation != nullptr) {
        parameters.release();  // the association frees its parameters
    }
    if (status.bad()) {
        if (status == DUL_ASSOCIATIONREJECTED) {
            T_ASC_RejectParameters rejection{};
            ASC_getRejectParameters(rawParameters, &rejection);
            failOn(QStringLiteral("Association with "),
                   rejectionText(rejection, calledAeTitle_, callingAeTitle_), status.code());
        }
        if (status == DUL_READTIMEOUT) {
            failOn(QStringLiteral("Association with "),
                   QStringLiteral("no answer within %1 seconds").arg(destination_.timeoutSeconds),
                   status.code());
        }
        // A failed TCP connect, meaning nothing listens yet, is the only failure that returns
        // false, so open() can retry. Its text is kept for the final message.
        if (status.module() == OFM_dcmnet && status.code() == DULC_TCPINITERROR) {
            lastConnectError_ = libraryText(status);
            return false;
        }
        failOn(QStringLiteral("Association with "), libraryText(status), status.code());
    }
    // From here on, association_ owns the association, and dropping it aborts.
    association_.reset(attempt.release());
    if (ASC_countAcceptedPresentationContexts(rawParameters) == 0) {
        failOn(QStringLiteral("Association with "),
               QStringLiteral("the receiver accepted none of the proposed presentation contexts"),
               errors::kInvalidProcedureCall, ErrorOrigin::Program);
    }
    return true;
}

void ViewerAssociation::open(QDeadlineTimer listenDeadline,
                             const std::function<void()>& whileWaiting) {
    if (association_) {
        return;
    }
    // The deadline is checked only after a failed try, so a deadline of 0 still gives one attempt.
    while (!tryOpen()) {
        if (listenDeadline.hasExpired()) {
            failOn(QStringLiteral("Association with "),
                   QStringLiteral("nothing listens there (") + lastConnectError_ + u')',
                   DULC_TCPINITERROR);
        }
        if (whileWaiting) {
            whileWaiting();
        }
        // The sleep lasts 20 ms, or less when less time remains; with 7 ms left it sleeps 7 ms,
        // and never below 0.
        QThread::msleep(static_cast<unsigned long>(
            std::clamp<qint64>(listenDeadline.remainingTime(), 0, kWaitSliceMs)));
    }
}

// The context the receiver accepted for the SOP class with exactly the syntax wanted: the
// file's own where it was taken, else an uncompressed one. DCMTK's own search by syntax
// would hand back a context of the class whatever syntax it was accepted with.
ViewerAssociation::Context ViewerAssociation::acceptedContext(const std::string& sopClass,
                                                              int ownSyntax) const {
    T_ASC_Parameters* parameters = association_->params;
    const int count = ASC_countPresentationContexts(parameters);
    const auto find = [&](E_TransferSyntax wanted) -> unsigned char {
        const std::string uid = DcmXfer(wanted).getXferID();
        for (int i = 0; i < count; ++i) {
            T_ASC_PresentationContext context{};
            if (ASC_getPresentationContext(parameters, i, &context).good() &&
                context.resultReason == ASC_P_ACCEPTANCE && sopClass == context.abstractSyntax &&
                uid == context.acceptedTransferSyntax) {
                return context.presentationContextID;
            }
        }
        return 0;
    };
    // The candidates are tried in order: the file's own syntax, then explicit, then implicit
    // little endian. EXS_Unknown is skipped. Example: for a JPEG 2000 file whose only accepted
    // context for the class is implicit little endian, the result is that context with
    // EXS_LittleEndianImplicit, and convert() decompresses the data.
    const auto own = static_cast<E_TransferSyntax>(ownSyntax);
    for (const E_TransferSyntax candidate :
         {own, EXS_LittleEndianExplicit, EXS_LittleEndianImplicit}) {
        if (candidate == EXS_Unknown) {
            continue;
        }
        if (const unsigned char id = find(candidate); id != 0) {
            return Context{id, candidate};
        }
    }
    throw ImageNotStored{QStringLiteral("the receiver accepted no presentation context for SOP "
                                        "class ") +
                         QString::fromStdString(sopClass)};
}

unsigned short ViewerAssociation::sendStoreRequest(Context context, const std::string& sopClass,
                                                   const std::string& sopInstance,
                                                   DcmDataset& data) {
    T_DIMSE_Message request{};
    request.CommandField = DIMSE_C_STORE_RQ;
    T_DIMSE_C_StoreRQ& store = request.msg.CStoreRQ;
    // nextMsgID is incremented for every request on this association, and the ID is returned so
    // readStoreAnswer can match the answer to it.
    store.MessageID = association_->nextMsgID++;
    // strlcpy truncates to the fixed UID field and always terminates the string.
    OFStandard::strlcpy(store.AffectedSOPClassUID, sopClass.c_str(),
                        sizeof store.AffectedSOPClassUID);
    OFStandard::strlcpy(store.AffectedSOPInstanceUID, sopInstance.c_str(),
                        sizeof store.AffectedSOPInstanceUID);
    store.Priority = DIMSE_PRIORITY_MEDIUM;
    store.DataSetType = DIMSE_DATASET_PRESENT;
    // The data set goes out in the context's accepted syntax, which convert() has already brought
    // it into.
    const OFCondition status = DIMSE_sendMessageUsingMemoryData(
        association_.get(), context.id, &request, nullptr, &data, nullptr, nullptr);
    if (status.bad()) {
        // The association is of no use after this; the next image opens another.
        association_.reset();
        throw ImageNotStored{QStringLiteral("sending failed (") + libraryText(status) + u')'};
    }
    return store.MessageID;
}

// The answer is awaited here rather than inside DCMTK so that the window stays served and the
// person can stop a run whose receiver takes its time.
void ViewerAssociation::awaitAnswer(const QString& what,
                                    const std::function<void()>& whileWaiting) {
    // With a connection from this layer the socket can be polled; otherwise the wait falls back to
    // plain sleeps.
    const DcmNativeSocketType socket =
        PromptAckTransport::socketOf(DUL_getTransportConnection(association_->DULassociation));
    // Each answer gets the full timeout, counted from this point.
    const QDeadlineTimer answerDeadline(destination_.timeoutSeconds * 1000);
    // A zero timeout makes this a check that never blocks; the waiting is done by the poll or
    // sleep below.
    while (!ASC_dataWaiting(association_.get(), 0)) {
        if (answerDeadline.hasExpired()) {
            failOn(what,
                   QStringLiteral("no answer within %1 seconds").arg(destination_.timeoutSeconds),
                   DULC_READTIMEOUT);
        }
        if (socket >= 0) {
            // The poll returns as soon as the socket is readable, or after 20 ms, so whileWaiting
            // runs about every 20 ms.
            pollfd readable{socket, POLLIN, 0};
            ::poll(&readable, 1, kWaitSliceMs);
        } else {
            QThread::msleep(kWaitSliceMs);
        }
        if (whileWaiting) {
            whileWaiting();
        }
    }
}

void ViewerAssociation::readStoreAnswer(const QString& what, unsigned short messageId) {
    T_DIMSE_Message answer{};
    T_ASC_PresentationContextID answerContext = 0;
    DcmDataset* detail = nullptr;
    const OFCondition status =
        DIMSE_receiveCommand(association_.get(), DIMSE_NONBLOCKING, destination_.timeoutSeconds,
                             &answerContext, &answer, &detail);
    // Any status detail that came with the answer is not used and is freed here.
    delete detail;
    if (status.bad()) {
        association_.reset();
        throw ImageNotStored{QStringLiteral("no answer read (") + libraryText(status) + u')'};
    }
    // An unexpected message is treated as an association-level error and thrown as SessionFailure,
    // not returned as a reason for this one image.
    if (answer.CommandField != DIMSE_C_STORE_RSP ||
        answer.msg.CStoreRSP.MessageIDBeingRespondedTo != messageId) {
        failOn(what, QStringLiteral("the receiver answered with another message"),
               errors::kInvalidProcedureCall, ErrorOrigin::Program);
    }
    // The request can go through while the receiver refused the image.
    const Uint16 answerStatus = answer.msg.CStoreRSP.DimseStatus;
    // Warnings count as stored. For example, 0xB000 passes, while 0xA700 becomes "refused with
    // status 0xa700", written in lower case here.
    if (answerStatus != STATUS_Success && !DICOM_WARNING_STATUS(answerStatus)) {
        throw ImageNotStored{QStringLiteral("refused with status 0x") +
                             QString::number(answerStatus, 16).rightJustified(4, u'0')};
    }
}

// Returns nothing when the image was stored, and the reason when it was not. SessionFailure from
// opening or from failOn passes through to the caller.
std::optional<QString> ViewerAssociation::send(const QString& path, QDeadlineTimer listenDeadline,
                                               const std::function<void()>& whileWaiting) {
    const QString what = QStringLiteral("C-STORE of ") + path + QStringLiteral(" to ");
    try {
        LoadedImage image;
        loadImage(path, image);
        // The file is loaded before the association is opened, so an unreadable file costs no
        // connection.
        open(listenDeadline, whileWaiting);
        DcmDataset& data = *image.file.getDataset();
        const E_TransferSyntax own = data.getOriginalXfer();
        const Context context = acceptedContext(image.sopClass, own);
        convert(data, static_cast<E_TransferSyntax>(context.syntax), own);
        const unsigned short messageId =
            sendStoreRequest(context, image.sopClass, image.sopInstance, data);
        awaitAnswer(what, whileWaiting);
        readStoreAnswer(what, messageId);
    } catch (const ImageNotStored& notStored) {
        return notStored.reason;
    }
    return std::nullopt;
}

void ViewerAssociation::verify() {
    // A zero deadline means a single connection attempt, with no retries.
    open(QDeadlineTimer(0), {});
    try {
        // Any verification context the receiver accepted in either little endian syntax will do.
        acceptedContext(UID_VerificationSOPClass, EXS_LittleEndianImplicit);
    } catch (const ImageNotStored& notAccepted) {
        failOn(QStringLiteral("C-ECHO to "), notAccepted.reason, errors::kInvalidProcedureCall,
               ErrorOrigin::Program);
    }
    DIC_US answerStatus = 0;
    DcmDataset* detail = nullptr;
    const OFCondition status =
        DIMSE_echoUser(association_.get(), association_->nextMsgID++, DIMSE_BLOCKING,
                       destination_.timeoutSeconds, &answerStatus, &detail);
    delete detail;
    if (status.bad()) {
        failOn(QStringLiteral("C-ECHO to "), libraryText(status), status.code());
    }
    // A non-success status is thrown with the status itself as the error number.
    if (answerStatus != STATUS_Success) {
        failOn(QStringLiteral("C-ECHO to "),
               QStringLiteral("answered with status 0x") +
                   QString::number(answerStatus, 16).rightJustified(4, u'0'),
               answerStatus);
    }
}

void ViewerAssociation::release() {
    if (!association_) {
        return;
    }
    // Every image has its answer by now; a release the receiver does not confirm changes
    // nothing of that, so its outcome is not examined.
    ASC_releaseAssociation(association_.get());
    // Taking the pointer out of association_ first keeps its deleter from aborting what has just
    // been released.
    T_ASC_Association* released = association_.release();
    ASC_destroyAssociation(&released);
}

}  // namespace quillbox
