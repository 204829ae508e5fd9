#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "core/SessionError.h"
#include "viewer/PromptAckTransport.h"

struct T_ASC_Network;
struct T_ASC_Association;

namespace quillbox {

// The transfer syntaxes (UIDs) the run's images are in, by SOP class UID.
using SyntaxesBySopClass = std::map<std::string, std::set<std::string>>;

// One DICOM association from this program (calling AE "Quillbox") to the viewer's receiver on
// 127.0.0.1, used for one image at a time: each image is sent, then its answer awaited, before
// the next one goes. Every failure is thrown as a SessionFailure with the peer and the
// library's or the viewer's own words. The destructor aborts an association still open.
class ViewerAssociation {
  public:
    ViewerAssociation(quint16 port, const QString& calledAeTitle, SyntaxesBySopClass syntaxes);
    ~ViewerAssociation();
    ViewerAssociation(const ViewerAssociation&) = delete;
    ViewerAssociation& operator=(const ViewerAssociation&) = delete;

    // Reads the image in `path`, opens the association if it is not open yet, sends the image
    // and waits for its answer. Returns only when the viewer answered success or a warning.
    //
    // While nothing listens on the port, the opening tries again until `listenDeadline` has
    // passed: the attempt itself is the probe, so the viewer never sees a connection without
    // an association. `whileWaiting` is called between tries and about every 20 ms while the
    // answer is awaited; it may throw to give up (the association is then aborted).
    void send(const QString& path, QDeadlineTimer listenDeadline,
              const std::function<void()>& whileWaiting);

    // Releases the association as agreed; a run that ends otherwise aborts it.
    void release();

  private:
    struct NetworkDrop {
        void operator()(T_ASC_Network* network) const;
    };
    struct AssociationAbort {
        void operator()(T_ASC_Association* association) const;
    };

    void open(QDeadlineTimer listenDeadline, const std::function<void()>& whileWaiting);
    bool tryOpen();  // false when nothing listened
    // Throws the failure; `number` is the toolkit's condition or DIMSE status, or with origin
    // Program one of our numbers.
    [[noreturn]] void failOn(const QString& what, const QString& why, int number,
                             ErrorOrigin origin = ErrorOrigin::Dicom) const;

    QString target_;  // "AE@127.0.0.1:port", for messages
    quint16 port_;
    std::string calledAeTitle_;
    SyntaxesBySopClass syntaxes_;
    QString lastConnectError_;      // the library's words for the last port nobody listened on
    PromptAckTransport transport_;  // outlives the network below
    std::unique_ptr<T_ASC_Network, NetworkDrop> network_;
    std::unique_ptr<T_ASC_Association, AssociationAbort> association_;
};

}  // namespace quillbox
