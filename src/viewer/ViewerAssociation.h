#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/SessionError.h"
#include "viewer/DicomDestination.h"
#include "viewer/PromptAckTransport.h"

struct T_ASC_Network;
struct T_ASC_Association;
class DcmDataset;

namespace quillbox {

// The transfer syntaxes (UIDs) the run's images are in, by SOP class UID.
using SyntaxesBySopClass = std::map<std::string, std::set<std::string>>;

// One DICOM association from this program to a storage receiver (the viewer's on 127.0.0.1 or
// any node), used for one image at a time: each image is sent, then its answer awaited,
// before the next one goes. Faults of the association itself are thrown as a SessionFailure
// with the destination and the library's or the receiver's own words; an image the receiver
// cannot take is only reported, so that the run can go on. The destructor aborts an
// association still open.
class ViewerAssociation {
  public:
    ViewerAssociation(DicomDestination destination, SyntaxesBySopClass syntaxes);
    ~ViewerAssociation();
    ViewerAssociation(const ViewerAssociation&) = delete;
    ViewerAssociation& operator=(const ViewerAssociation&) = delete;

    // Reads the image in `path`, opens the association if it is not open yet, sends the image
    // in a syntax the receiver accepted (decompressed when it takes only uncompressed ones)
    // and waits for its answer. Returns nullopt when the receiver answered success or a
    // warning, else why this image was not stored. A connection lost while sending is such a
    // reason too: the next image opens a new association.
    //
    // While nothing listens on the port, the opening tries again until `listenDeadline` has
    // passed: the attempt itself is the probe, so the receiver never sees a connection without
    // an association. `whileWaiting` is called between tries and about every 20 ms while the
    // answer is awaited; it may throw to give up (the association is then aborted). Throws
    // when no association comes about or no answer comes within the timeout.
    std::optional<QString> send(const QString& path, QDeadlineTimer listenDeadline,
                                const std::function<void()>& whileWaiting);

    // A C-ECHO over an association proposing Verification only; throws as above, and when the
    // receiver answers with a failure status.
    void verify();

    // Releases the association as agreed; a run that ends otherwise aborts it.
    void release();

    const DicomDestination& destination() const { return destination_; }

  private:
    struct NetworkDrop {
        void operator()(T_ASC_Network* network) const;
    };
    struct AssociationAbort {
        void operator()(T_ASC_Association* association) const;
    };
    struct Context {
        unsigned char id = 0;
        int syntax = 0;  // E_TransferSyntax
    };

    void open(QDeadlineTimer listenDeadline, const std::function<void()>& whileWaiting);
    void ensureNetwork();
    bool tryOpen();  // false when nothing listened
    Context acceptedContext(const std::string& sopClass, int ownSyntax) const;
    unsigned short sendStoreRequest(Context context, const std::string& sopClass,
                                    const std::string& sopInstance, DcmDataset& data);
    void awaitAnswer(const QString& what, const std::function<void()>& whileWaiting);
    void readStoreAnswer(const QString& what, unsigned short messageId);
    // Throws the failure; `number` is the toolkit's condition or DIMSE status, or with origin
    // Program one of our numbers.
    [[noreturn]] void failOn(const QString& what, const QString& why, int number,
                             ErrorOrigin origin = ErrorOrigin::Dicom) const;

    DicomDestination destination_;
    std::string calledAeTitle_;
    std::string callingAeTitle_;
    SyntaxesBySopClass syntaxes_;
    QString lastConnectError_;      // the library's words for the last port nobody listened on
    PromptAckTransport transport_;  // outlives the network below
    std::unique_ptr<T_ASC_Network, NetworkDrop> network_;
    std::unique_ptr<T_ASC_Association, AssociationAbort> association_;
};

}  // namespace quillbox
