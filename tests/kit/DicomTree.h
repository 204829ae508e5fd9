#pragma once

#include <QString>
#include <QStringList>

namespace quillbox::test {

// A disc-like tree under `root`, as sites bring them:
//   disc/DICOMDIR (made by dcmmkdir) referring to disc/IMAGES/IM1, IM2 and SUB/IM3, the
//   folder then renamed to lower case as some systems show a disc; disc/README.TXT;
//   loose/nested/deeper/scan (DICOM without ".dcm"), loose/a.dcm, loose/nested/notes.txt,
//   loose/fake.dcm (text), loose/link.dcm (a link to a.dcm).
struct DicomTree {
    QString disc;
    QString loose;
    QStringList images;     // the five images, each once, absolute
    QStringList notImages;  // the files that must be skipped, absolute
};

// Builds the tree; fails the running test (and returns what it has) when a tool fails.
DicomTree makeDicomTree(const QString& root);

}  // namespace quillbox::test
