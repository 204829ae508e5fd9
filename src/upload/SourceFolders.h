#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace quillbox {

// A file met while reading sources that is not taken, and why.
struct SourceSkip {
    QString path;
    QString reason;

    friend bool operator==(const SourceSkip&, const SourceSkip&) = default;
};

// What a list of files and folders amounts to.
struct SourceScan {
    QStringList files;          // absolute paths, each file once, in the order taken
    QList<SourceSkip> skipped;  // files of folders not taken
    QStringList missing;        // arguments that are neither a file nor a folder
};

// Reads files and folders as the person gave them (the command line, "Add folder...", a
// drop). A file is taken as it is, except a DICOMDIR, which stands for the files it refers
// to. A folder is read at any depth, following no links: a DICOMDIR in it gives its
// referenced files first, then every other regular file that is DICOM by its content (not its
// name) is taken; the rest are skipped with the reason. A file reached twice (through a
// DICOMDIR and the walk, or two arguments) is taken once. `whileReading` is called now and
// then so a window stays served; it may throw to stop.
SourceScan readSources(const QStringList& paths, const std::function<void()>& whileReading = {});

// Whether the file begins like DICOM: "DICM" after the 128-byte preamble, or a data set
// written without one that starts with group 0002 or 0008. Reads 132 bytes at most, opens
// nothing but a regular file, and never blocks on a pipe.
bool beginsLikeDicom(const QString& path, QString* whyNot = nullptr);

// The files a DICOMDIR refers to, resolved below its folder (letter case and ISO 9660
// version suffixes as a disc may show them); references that would leave the folder or that
// are missing are reported in `skipped`.
QStringList filesOfDicomDir(const QString& dicomDir, QList<SourceSkip>& skipped);

}  // namespace quillbox
