#pragma once

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmnet/dcmlayer.h>
#include <dcmtk/dcmnet/dcmtrans.h>

namespace quillbox {

// DCMTK's transport for our associations with the viewer, on TCP as usual, tuned so that
// neither side waits on the other's timers.
//
// A stock DICOM receiver leaves Nagle's algorithm on and writes its C-STORE answer in two
// pieces: the second piece waits until we acknowledge the first, and our kernel delays that
// acknowledgement (about 40 ms) because we send nothing until the answer is complete. So every
// read, and every wait for data, acknowledges at once (TCP_QUICKACK, which the kernel drops
// again by itself, hence each time). Our own small writes (the end of each data set) go out at
// once too (TCP_NODELAY), so the receiver never waits on our Nagle either.
//
// The connections it creates are plain, never TLS. The layer must outlive every network it is
// set on.
class PromptAckTransport : public DcmTransportLayer {
  public:
    DcmTransportConnection* createConnection(DcmNativeSocketType openSocket,
                                             OFBool useSecureLayer) override;

    // The socket of a connection made by this layer, to wait on it; -1 for any other.
    static DcmNativeSocketType socketOf(DcmTransportConnection* connection);
};

}  // namespace quillbox
