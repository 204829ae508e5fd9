/*
 * Builds the DicomTree described in its header. It writes small CT images with writeCtImage,
 * indexes the disc part with dcmmkdir, then renames entries to lower case. On a case-sensitive
 * file system the DICOMDIR's upper-case references then no longer match exactly. Plain files and a
 * symbolic link are added as entries to skip, and each image gets its own seed so that the pixel
 * data differ.
 */
#include "kit/DicomTree.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "kit/DicomFactory.h"
#include "kit/DicomReceivers.h"
#include "kit/Files.h"

namespace quillbox::test {
namespace {

// Makes an 8×8 image without private attributes or Other Patient IDs and with a no-op extend hook.
// It creates the parent folder first and returns the written path.
QString smallImage(const QString& path, quint32 seed) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    CtImageOptions options;
    options.rows = options.columns = 8;
    options.pixelSeed = seed;
    options.privateAttributes = false;
    options.otherPatientIds = false;
    options.extend = [](DcmItem&) {};
    return writeCtImage(path, options).path;
}

}  // namespace

DicomTree makeDicomTree(const QString& root) {
    DicomTree tree;
    tree.disc = root + QStringLiteral("/disc");
    tree.loose = root + QStringLiteral("/loose");
    smallImage(tree.disc + QStringLiteral("/IMAGES/IM1"), 1);
    smallImage(tree.disc + QStringLiteral("/IMAGES/IM2"), 2);
    smallImage(tree.disc + QStringLiteral("/IMAGES/SUB/IM3"), 3);
    // dcmmkdir runs inside tree.disc with the relative "IMAGES", so the DICOMDIR's references are
    // relative to the disc. On failure, runDicomTool has already recorded the test failure, and
    // the tree comes back without images.
    if (!runDicomTool(
            QStringLiteral("dcmmkdir"),
            {QStringLiteral("--recurse"), QStringLiteral("--invent"),
             QStringLiteral("--input-directory"), tree.disc, QStringLiteral("--output-file"),
             tree.disc + QStringLiteral("/DICOMDIR"), QStringLiteral("IMAGES")},
            tree.disc)) {
        return tree;
    }
    // A disc as some systems mount it: names in lower case, the DICOMDIR's references not.
    QDir(tree.disc).rename(QStringLiteral("IMAGES"), QStringLiteral("images"));
    // Only IM1 is renamed, so the disc mixes a lower-case im1 with upper-case IM2 and SUB/IM3.
    QDir(tree.disc + QStringLiteral("/images"))
        .rename(QStringLiteral("IM1"), QStringLiteral("im1"));
    tree.images << tree.disc + QStringLiteral("/images/im1")
                << tree.disc + QStringLiteral("/images/IM2")
                << tree.disc + QStringLiteral("/images/SUB/IM3");
    tree.notImages << writeFile(tree.disc + QStringLiteral("/README.TXT"), "Patient disc\r\n")
                   << tree.disc + QStringLiteral("/DICOMDIR");

    // "scan" has no ".dcm" extension, so finding it depends on the file's content and not its
    // name.
    tree.images << smallImage(tree.loose + QStringLiteral("/nested/deeper/scan"), 4)
                << smallImage(tree.loose + QStringLiteral("/a.dcm"), 5);
    tree.notImages << writeFile(tree.loose + QStringLiteral("/nested/notes.txt"), "notes\n")
                   << writeFile(tree.loose + QStringLiteral("/fake.dcm"), "not an image at all\n");
    // The link to a.dcm counts as a non-image, so that the same image is not counted twice. The
    // result of QFile::link is not checked.
    const QString link = tree.loose + QStringLiteral("/link.dcm");
    QFile::link(tree.loose + QStringLiteral("/a.dcm"), link);
    tree.notImages << link;
    return tree;
}

}  // namespace quillbox::test
