#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

namespace quillbox {

// One file a viewer run looks at, and what it is to the run.
struct LookedAtFile {
    enum class Kind {
        Other,    // not named "*.dcm" (case-sensitive on purpose: "b.DCM" is not sent)
        Image,    // a regular file that begins like a DICOM file: the run sends it
        Skipped,  // named like an image but not one to open or send; skipReason says why
    };

    QString path;       // absolute
    QString shownName;  // the name the trace shows: relative to its folder
    Kind kind = Kind::Other;
    QString skipReason;
};

// Whether a file's name (or path) is one a viewer run sends: lower-case ".dcm" only.
bool isDcmName(const QString& name);

// One step of a run's progress: a folder given (its files at any depth) or one file given.
struct RunStep {
    QString missingFolder;  // set when a folder given is not there: the run ends at this step
    std::vector<LookedAtFile> files;
};

// The steps for the files at any depth of each folder, in the file system's order. Links
// are never followed into other folders.
std::vector<RunStep> stepsForFolders(const QStringList& folders);
// One step per file given.
std::vector<RunStep> stepsForFiles(const QStringList& files);

// Decides what a file is to the run. Only a regular file is opened (never a link, a named
// pipe or a device); its first 132 bytes must show the "DICM" mark after the preamble, or a
// first attribute of group 0002 or 0008 for a data set written without one, and its
// structure must then hold (checkDicomFile) before anything reads it as DICOM.
LookedAtFile lookAt(const QString& path, const QString& shownName);

// The SOP class and transfer syntax UIDs of an image, for proposing presentation contexts:
// from its meta header, or from its data set without loading large values when it has none.
// nullopt when the file cannot be read as DICOM (sending it reports why).
struct ImageSyntax {
    std::string sopClass;
    std::string transferSyntax;
};
std::optional<ImageSyntax> peekImageSyntax(const QString& path);

}  // namespace quillbox
