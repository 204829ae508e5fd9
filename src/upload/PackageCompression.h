#pragma once

#include <QStringList>
#include <memory>

#include "archive/clsZip.h"
#include "core/SessionContext.h"

namespace quillbox {

// The JPEG-LS step of one package build, done inside the zip run: each anonymized copy of
// the package list is read once on a zip worker, encoded in memory and handed to the writer
// as the entry's bytes, so encoding, packing and writing overlap and no copy is written twice.
// Copies too large to be packed whole are rewritten on disk before the run instead.
// Only the copies the anonymizer wrote into Temp are touched, never the person's own files,
// and nothing when CompressImages says None or the images are not anonymized.
class PackageCompression {
  public:
    // Reads the choice (an unknown one is logged and packs the images as they are), rewrites
    // the large copies and lets `zip` ask for the others until this object is gone.
    PackageCompression(SessionContext context, clsZip& zip);
    ~PackageCompression();
    PackageCompression(const PackageCompression&) = delete;
    PackageCompression& operator=(const PackageCompression&) = delete;

    // After the zip run: logs each copy that went as it was, with the reason, and how many
    // were compressed; throws SessionFailure for a copy that could not be encoded.
    void report();

  private:
    struct Outcomes;

    SessionContext context_;
    clsZip& zip_;
    clsZip::EntryContent previous_;
    std::shared_ptr<Outcomes> outcomes_;
};

}  // namespace quillbox
