#include "viewer/DicomDecoders.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>

namespace quillbox {
namespace {

// Registered on first use and cleaned up at exit, so leak checks see no codec left behind.
struct Decoders {
    Decoders() {
        DJDecoderRegistration::registerCodecs();
        DJLSDecoderRegistration::registerCodecs();
        DcmRLEDecoderRegistration::registerCodecs();
    }
    ~Decoders() {
        DcmRLEDecoderRegistration::cleanup();
        DJLSDecoderRegistration::cleanup();
        DJDecoderRegistration::cleanup();
    }
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;
};

}  // namespace

void registerDicomDecoders() {
    static const Decoders decoders;
}

}  // namespace quillbox
