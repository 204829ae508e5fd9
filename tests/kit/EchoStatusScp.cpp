/*
 * Builds a DcmSCP that answers C-ECHO with a fixed status. The constructor picks a port,
 * configures Verification only, opens the listen port and then runs acceptAssociations() on its
 * own thread. The outer object owns the stop flag, and Scp holds it by reference. In non-blocking
 * mode with a 1 s connection timeout, the accept loop checks that flag about once a second, so the
 * destructor's join() ends soon after the flag is set.
 */
#include "kit/EchoStatusScp.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/scp.h>

#include <QTcpServer>

namespace quillbox::test {

class EchoStatusScp::Scp : public DcmSCP {
  public:
    Scp(quint16 status, std::atomic<bool>& stop) : status_(status), stop_(stop) {}

  protected:
    // Builds the response by hand so that DimseStatus carries status_. The message ID and affected
    // SOP class are copied from the request; strlcpy bounds the copy to the field's size.
    OFCondition handleECHORequest(T_DIMSE_C_EchoRQ& request,
                                  const T_ASC_PresentationContextID context) override {
        T_DIMSE_Message answer{};
        answer.CommandField = DIMSE_C_ECHO_RSP;
        T_DIMSE_C_EchoRSP& echo = answer.msg.CEchoRSP;
        echo.MessageIDBeingRespondedTo = request.MessageID;
        OFStandard::strlcpy(echo.AffectedSOPClassUID, request.AffectedSOPClassUID,
                            sizeof echo.AffectedSOPClassUID);
        echo.DimseStatus = status_;
        echo.DataSetType = DIMSE_DATASET_NULL;
        echo.opts = O_ECHO_AFFECTEDSOPCLASSUID;
        return sendDIMSEMessage(context, &answer, nullptr);
    }
    OFBool stopAfterConnectionTimeout() override { return stop_.load(); }
    OFBool stopAfterCurrentAssociation() override { return stop_.load(); }

  private:
    quint16 status_;
    std::atomic<bool>& stop_;
};

// The probe only finds a free port and closes it at the end of the block, and openListenPort()
// binds that port again.
EchoStatusScp::EchoStatusScp(quint16 status) : scp_(std::make_unique<Scp>(status, stop_)) {
    quint16 port = 0;
    {
        QTcpServer probe;
        if (!probe.listen(QHostAddress::LocalHost, 0)) {
            return;
        }
        port = probe.serverPort();
    }
    scp_->setPort(port);
    scp_->setRespondWithCalledAETitle(OFTrue);
    scp_->setConnectionBlockingMode(DUL_NOBLOCK);
    scp_->setConnectionTimeout(1);  // how soon a stop is seen
    OFList<OFString> syntaxes;
    syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
    syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
    if (scp_->addPresentationContext(UID_VerificationSOPClass, syntaxes).bad() ||
        scp_->openListenPort().bad()) {
        return;
    }
    // port_ is set only after the thread starts, so any earlier failure leaves isReady() false and
    // thread_ not joinable.
    thread_ = std::thread([this] { scp_->acceptAssociations(); });
    port_ = port;
}

EchoStatusScp::~EchoStatusScp() {
    // The flag is set before join(), so acceptAssociations() returns after its next timeout or
    // after the current association.
    stop_ = true;
    if (thread_.joinable()) {
        thread_.join();
    }
}

}  // namespace quillbox::test
