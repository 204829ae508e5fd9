#pragma once

#include <QByteArray>
#include <QString>

class DcmFileFormat;

namespace quillbox {

// Reads the DICOM file at `path` into `file`, once checkDicomFile let it through. Values
// stored with the unknown type UN are read in the type the toolkit's dictionary gives their
// tag. Values above 4 KB stay in the file until used, so the file must stay in place while
// `file` is in use. Throws SessionFailure: 53 "File not found" when there is no such file,
// 75 "Path/File access error" with the reason for anything that is no regular file, or is
// unreadable, cut short, damaged, nested too deep or inflating too far.
void loadDicomFile(DcmFileFormat& file, const QString& path);

// Writes `file` to `target` whole or not at all, in the transfer syntax its data set was read
// in (explicit little endian for a data set made in memory), with the meta header completed
// from the data set. It goes into a temporary file beside `target`, every write checked, its
// size on disk compared with what was written, and is then renamed over `target`. Throws
// SessionFailure: 61 "Disk full" with the system's text ("No space left on device") when the
// disk filled up, 75 "Path/File access error" with the reason otherwise; then neither the
// temporary file nor a new `target` is left behind.
void saveDicomFileWhole(DcmFileFormat& file, const QString& target);

// The bytes saveDicomFileWhole would write for `file`, made in memory: for a copy that goes
// straight into a package. Throws SessionFailure (75 "Path/File access error" naming `name`
// with the toolkit's reason) when the toolkit cannot write it; std::bad_alloc without memory.
QByteArray dicomFileBytes(DcmFileFormat& file, const QString& name);

}  // namespace quillbox
