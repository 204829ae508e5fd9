#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTreeWidget>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "kit/DicomFactory.h"
#include "kit/TempHome.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

QTreeWidgetItem* childNamed(QTreeWidgetItem* parent, const QString& start) {
    for (int i = 0; i < parent->childCount(); ++i) {
        if (parent->child(i)->text(0).startsWith(start)) {
            return parent->child(i);
        }
    }
    return nullptr;
}

// Three images of one patient in two series of one study, one of another patient, and a
// text file; returns the first patient's images.
QStringList writeTwoPatients(const QString& folder) {
    const QString study = test::newTestUid();
    const QString seriesA = test::newTestUid();
    const QString seriesB = test::newTestUid();
    struct Image {
        const char* name;
        const char* patient;
        QString study;
        QString series;
    };
    const Image images[] = {
        {"a1", "PAT-1", study, seriesA},
        {"a2.dcm", "PAT-1", study, seriesA},
        {"b1", "PAT-1", study, seriesB},
        {"other.dcm", "PAT-2", test::newTestUid(), test::newTestUid()},
    };
    QStringList firstPatient;
    for (const Image& image : images) {
        test::CtImageOptions options;
        options.rows = options.columns = 8;
        options.patientId = QString::fromLatin1(image.patient);
        options.studyInstanceUid = image.study;
        options.seriesInstanceUid = image.series;
        const QString path = folder + QString::fromLatin1(image.name);
        test::writeCtImage(path, options);
        if (options.patientId == QStringLiteral("PAT-1")) {
            firstPatient << path;
        }
    }
    test::writeFile(folder + QStringLiteral("notes.txt"), "no image");
    return firstPatient;
}

// Free file mode groups the images of a folder by their own headers: patient, study, series
// with its image count, a check box at every level; files that are no images stay on their
// own.
TEST(FreeFileTree, ImagesAreGroupedByPatientStudyAndSeriesWithChecksAtEveryLevel) {
    test::TempHome home;
    const QString folder = home.scratch() + QStringLiteral("/files/");
    QDir().mkpath(folder);
    const QStringList firstPatient = writeTwoPatients(folder);

    const auto window = test::openMainWindow();
    window->ReadDir(folder);
    ImageBrowser& browser = window->browser();
    QTreeWidget* tree = browser.tree();

    ASSERT_EQ(tree->topLevelItemCount(), 3);  // two patients and the text file
    QTreeWidgetItem* patient = nullptr;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(0).contains(QStringLiteral("(PAT-1)"))) {
            patient = tree->topLevelItem(i);
        }
    }
    ASSERT_NE(patient, nullptr);
    EXPECT_TRUE(patient->text(0).startsWith(QStringLiteral("M\u00fcller, J\u00fcrgen")))
        << patient->text(0).toStdString();
    ASSERT_EQ(patient->childCount(), 1);
    QTreeWidgetItem* studyNode = patient->child(0);
    EXPECT_TRUE(studyNode->text(0).contains(QStringLiteral("2024")))
        << studyNode->text(0).toStdString();
    ASSERT_EQ(studyNode->childCount(), 2);
    QTreeWidgetItem* bigSeries = childNamed(studyNode, QStringLiteral("CT"));
    ASSERT_NE(bigSeries, nullptr);
    const int counted = studyNode->child(0)->childCount() + studyNode->child(1)->childCount();
    EXPECT_EQ(counted, 3);
    bool twoImages = false;
    for (int i = 0; i < 2; ++i) {
        twoImages =
            twoImages || studyNode->child(i)->text(0).endsWith(QStringLiteral("(2 images)"));
    }
    EXPECT_TRUE(twoImages);
    ASSERT_NE(browser.node(QStringLiteral("IMAGE") + folder + QStringLiteral("notes.txt")),
              nullptr);

    // Checking the patient queues exactly its images, as the files they are.
    patient->setCheckState(0, Qt::Checked);
    QStringList queued;
    for (const QueuedEntry& entry : browser.QueueCheckedFiles()) {
        queued << entry.path;
    }
    queued.sort();
    QStringList expected = firstPatient;
    expected.sort();
    EXPECT_EQ(queued, expected);

    // Adding files the tree holds already changes nothing.
    browser.AddFiles(firstPatient);
    EXPECT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(studyNode->child(0)->childCount() + studyNode->child(1)->childCount(), 3);
}

}  // namespace
}  // namespace quillbox
