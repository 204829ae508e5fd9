#pragma once

#include <QString>

namespace quillbox::test {

// Moves the calling thread, the threads and the children it starts from now on into a network
// namespace of their own with only a loopback interface, brought up. Peers that listen on all
// interfaces (Orthanc, dcmqrscp) are then reachable from this test alone, and no port of the
// machine is taken. Call it from the test's main thread before any peer is started. Returns
// an empty text on success, else why it could not (for the test's failure message).
QString enterPrivateNetwork();

}  // namespace quillbox::test
