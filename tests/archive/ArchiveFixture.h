#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <ostream>
#include <vector>

#include "archive/clsUnzip.h"
#include "archive/clsZip.h"
#include "kit/Files.h"

namespace quillbox::test {

struct ToolResult {
    int exitCode = -1;
    QByteArray output;  // stdout and stderr together
};

// Runs one of the Info-ZIP programs with an argument list (no shell) in `workDir`.
ToolResult runTool(const QString& program, const QStringList& arguments,
                   const QString& workDir = QString());

// The entry names of an archive as Info-ZIP's unzip lists them, sorted (one line naming the
// failure when unzip could not list it).
QStringList listNames(const QString& archive);

// One entry's bytes as Info-ZIP's unzip extracts them (with `password` when not empty).
QByteArray extractOne(const QString& archive, const QString& name, const QString& password = {});

// Sets a file's modification time (a failure is the test's).
void setModified(const QString& path, const QDateTime& when);

// Bytes that look like a small 16-bit image: smooth ramps with a little noise, so that deflate
// has something to do without the data being trivially repetitive.
QByteArray imageLikeBytes(int size, int seed);

// A wrong password that the one-byte header check of every encrypted entry of `archive`
// refuses. About one wrong password in 256 gets past that check and fails only at the CRC;
// tests that expect the plain "incorrect password" path take one of the others.
QString refusedPassword(const QString& archive, const QString& stem);

// A fresh folder per test, with helpers to lay out files and record archive events.
class ArchiveFolder {
  public:
    ArchiveFolder();
    QString path(const QString& relative) const;
    QString write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

  private:
    QTemporaryDir dir_;
};

// A file of a test package, by its path below the folder packed.
struct SampleFile {
    QString path;
    QByteArray bytes;
};

// Writes `files` below "in/" of `folder` and names them to `zip`: each file on its own, or
// with `folders` the folder "study" below "in", walked with its sub-folders and their names
// kept. Returns the bytes each entry must hold, by entry name.
std::map<QString, QByteArray> specifySamples(const ArchiveFolder& folder, clsZip& zip,
                                             const std::vector<SampleFile>& files, bool folders);

// Records the events of a clsZip in order, answering password and comment requests from
// queues ("" when a queue is empty).
struct ZipRecorder {
    explicit ZipRecorder(clsZip& zip);
    QStringList passwords;
    QStringList comments;
    bool cancelAt = false;  // set bCancel on the first Cancel event
    QStringList trace;      // "password:0", "password:1", "comment", "cancel:name"
    QStringList progress;   // Progress texts
    std::vector<qint32> maxLengths;
};

struct UnzipRecorder {
    explicit UnzipRecorder(clsUnzip& unzip);
    QStringList passwords;
    std::vector<qint32> overwriteAnswers;  // queue; unanswered prompts keep the value given
    QString cancelAtEntry;                 // set bCancel when Cancel names this entry
    QStringList trace;                     // "password", "overwrite:file", "cancel:name"
    QStringList progress;
};

}  // namespace quillbox::test

// Readable QString values in assertion messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
