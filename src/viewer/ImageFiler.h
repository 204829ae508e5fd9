#pragma once

#include <QString>
#include <atomic>

namespace quillbox {

// What became of one image received over DICOM.
struct FiledImage {
    QString path;      // where it lies now; empty when it was refused
    QString studyUid;  // the study it belongs to, from its own header
    QString refusal;   // why it was not kept, for a person; empty when kept
};

// Takes images received over DICOM into a folder, one subfolder per study and one file per
// image named after its SOP instance UID: an image received again replaces its own file, so
// nothing is doubled. Each file goes through the same checks as a file of a folder before the
// toolkit reads it; a refused or broken file is deleted. Folders are made private (0700).
// One filer serves one thread at a time.
class ImageFiler {
  public:
    explicit ImageFiler(QString folder);

    // A new name in the folder for the next image to be received into; throws SessionFailure
    // when the folder cannot be made.
    QString temporaryName();
    // Checks the received file at `temporary` and files it, or deletes it and says why.
    FiledImage file(const QString& temporary);

    const QString& folder() const { return folder_; }

  private:
    QString folder_;
    std::atomic<int> sequence_{0};
};

}  // namespace quillbox
