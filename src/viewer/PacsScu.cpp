/*
 * Sets up and runs one DCMTK SCU association with the PACS node given at construction. The
 * constructor copies the node's AE titles, host, port and one timeout into the SCU. Callers then
 * add proposals with proposeModel or proposeStorageAsReceiver, call open(), look up accepted
 * contexts with contextOf, and end with finish(). The destructor aborts whatever is still
 * connected. The stop flag is shared with the caller and read by subclasses through cancelIfAsked.
 * receivableSyntaxes and dimseStatusText are free helpers that the storage receiver and error
 * messages also use.
 */
#include "viewer/PacsScu.h"

#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/oflog/oflog.h>

#include "core/SessionError.h"

namespace quillbox {

PacsScu::PacsScu(const PacsNode& node, std::atomic<bool>& stop) : node_(node), stop_(stop) {
    // The toolkit's own lines would drown the session's trace; every failure comes back to
    // us as a condition or a status, and is reported with the PACS named.
    OFLog::getLogger("dcmtk.dcmnet").setLogLevel(OFLogger::FATAL_LOG_LEVEL);
    // Each temporary std::string lives until the end of its statement, which is long enough for
    // the setter to take the text.
    setAETitle(node_.pacs.callingAeTitle.toStdString().c_str());
    setPeerAETitle(node_.pacs.calledAeTitle.toStdString().c_str());
    setPeerHostName(node_.pacs.host.toStdString().c_str());
    setPeerPort(node_.pacs.port);
    // A single configured timeout bounds all three phases: TCP connect, association negotiation
    // and DIMSE messages. The casts only match the setters' parameter types.
    setConnectionTimeout(node_.pacs.timeoutSeconds);
    setACSETimeout(static_cast<Uint32>(node_.pacs.timeoutSeconds));
    setDIMSETimeout(static_cast<Uint32>(node_.pacs.timeoutSeconds));
    // In non-blocking mode a DIMSE read gives up after the DIMSE timeout instead of waiting
    // indefinitely.
    setDIMSEBlockingMode(DIMSE_NONBLOCKING);
    setVerbosePCMode(OFFalse);
}

PacsScu::~PacsScu() {
    // After finish() has released the association this is false, so the abort only happens when an
    // exception skipped finish().
    if (isConnected()) {
        abortAssociation();
    }
}

void PacsScu::proposeModel(const char* model) {
    OFList<OFString> syntaxes;
    // Explicit little endian is listed first, so it is the preferred syntax within this context.
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    addPresentationContext(model, syntaxes);
}

void PacsScu::proposeStorageAsReceiver() {
    const OFList<OFString> syntaxes = receivableSyntaxes();
    // Each storage SOP class in the library's list gets its own context in the SCP role. The PACS
    // can then send the C-STORE sub-operations of a C-GET back over this same association.
    for (int i = 0; i < numberOfDcmLongSCUStorageSOPClassUIDs; ++i) {
        addPresentationContext(dcmLongSCUStorageSOPClassUIDs[i], syntaxes, ASC_SC_ROLE_SCP);
    }
}

void PacsScu::check(const OFCondition& condition, const QString& what) const {
    // A good condition returns silently, so callers can wrap every toolkit call in check() without
    // testing it first.
    if (condition.good()) {
        return;
    }
    // For what = "opening an association" the message reads "opening an association at the PACS
    // <node> failed: <toolkit text>".
    throw SessionFailure(libraryError(ErrorOrigin::Dicom, condition.code(),
                                      what + QStringLiteral(" at the PACS ") + node_.pacs.text() +
                                          QStringLiteral(" failed: ") +
                                          QString::fromLocal8Bit(condition.text())));
}

void PacsScu::open() {
    // The network must exist before negotiation; a failure here is thrown before any connection is
    // tried.
    check(initNetwork(), QStringLiteral("preparing the network"));
    const OFCondition negotiated = negotiateAssociation();
    // A rejection gets its own message naming both AE titles so they can be compared with the
    // PACS's configuration. Any other bad condition falls through to check() below.
    if (negotiated == DUL_ASSOCIATIONREJECTED) {
        throw SessionFailure(libraryError(
            ErrorOrigin::Dicom, negotiated.code(),
            QStringLiteral("the PACS ") + node_.pacs.text() +
                QStringLiteral(" refused the association: it does not know the called AE title ") +
                node_.pacs.calledAeTitle + QStringLiteral(" or this station's AE title ") +
                node_.pacs.callingAeTitle + QStringLiteral(" from this host")));
    }
    check(negotiated, QStringLiteral("opening an association"));
}

T_ASC_PresentationContextID PacsScu::contextOf(const char* model) {
    // The empty syntax argument accepts the context whatever transfer syntax it was accepted with.
    return findPresentationContextID(model, "");
}

void PacsScu::finish() {
    // This only releases a live association; it does nothing once the association is gone.
    if (isConnected()) {
        releaseAssociation();
    }
}

void PacsScu::cancelIfAsked(T_ASC_PresentationContextID context) {
    // cancelSent_ is never reset, so however often this is called, at most one C-CANCEL goes out
    // for the life of this object.
    if (stop_.load() && !cancelSent_) {
        cancelSent_ = true;
        sendCANCELRequest(context);
    }
}

// The order is the preference: uncompressed little endian first, then the compressed syntaxes, and
// big endian last.
OFList<OFString> receivableSyntaxes() {
    OFList<OFString> syntaxes;
    for (const char* uid :
         {UID_LittleEndianExplicitTransferSyntax, UID_LittleEndianImplicitTransferSyntax,
          UID_JPEGProcess14SV1TransferSyntax, UID_JPEGLSLosslessTransferSyntax,
          UID_RLELosslessTransferSyntax, UID_JPEGProcess1TransferSyntax,
          UID_JPEGProcess2_4TransferSyntax, UID_JPEGProcess14TransferSyntax,
          UID_JPEGLSLossyTransferSyntax, UID_JPEG2000LosslessOnlyTransferSyntax,
          UID_JPEG2000TransferSyntax, UID_DeflatedExplicitVRLittleEndianTransferSyntax,
          UID_BigEndianExplicitTransferSyntax}) {
        syntaxes.push_back(uid);
    }
    return syntaxes;
}

// The number is zero-padded to four upper-case digits after a lower-case "0x". For example, 0xA701
// gives "0xA701 (refused: out of resources)" and 1 gives "0x0001".
QString dimseStatusText(Uint16 status) {
    const QString hex =
        QStringLiteral("0x") + QString::number(status, 16).rightJustified(4, u'0').toUpper();
    switch (status) {
        case 0xA701:
        case 0xA702:
            return hex + QStringLiteral(" (refused: out of resources)");
        case 0xA801:
            return hex + QStringLiteral(" (refused: move destination unknown)");
        case 0xA900:
            return hex + QStringLiteral(" (identifier does not match SOP class)");
        case 0xFE00:
            return hex + QStringLiteral(" (cancelled)");
        case 0xB000:
            return hex + QStringLiteral(" (warning: some images failed)");
        default:
            break;
    }
    // After the specific cases, any status whose top digit is C, for example 0xC123, is labelled
    // "unable to process".
    if ((status & 0xF000) == 0xC000) {
        return hex + QStringLiteral(" (unable to process)");
    }
    return hex;
}

}  // namespace quillbox
