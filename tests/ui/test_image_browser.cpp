// The UPLOADS tree over the stand-in viewer's catalogue and over plain files.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTreeWidget>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "kit/StandInViewerFixture.h"
#include "session/clsMain.h"
#include "ui/BrowserIcons.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;
using test::smallImage;

// Fixture shared by the tests below: each test gets a fresh temporary home, and SetUp points the
// station's settings at the viewer folder before any window opens, so every openMainWindow call
// reads that folder's catalogue.
class ImageBrowserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal assertion in SetUp stops the test before it runs, so no test body runs against a
        // viewer folder that is not ready.
        ASSERT_TRUE(viewer.isReady());
        // The viewer folder is stored as "Database Path" with the extra "VIEWER" argument; a test
        // can overwrite it before opening its window, as the catalogue-less test does.
        test::writeSetting(home, QStringLiteral("Database Path"), viewer.folder(),
                           QStringLiteral("VIEWER"));
        test::writeSetting(home, QStringLiteral("User ID"), QStringLiteral("me@site.example"));
    }

    // Looks a node up by its key. A missing key is only a non-fatal failure and null is still
    // returned, so a caller that dereferences the result adds its own ASSERT_NE when it must not
    // go on.
    QTreeWidgetItem* node(frmTest& window, const char* key) {
        QTreeWidgetItem* item = window.browser().node(QString::fromLatin1(key));
        EXPECT_NE(item, nullptr) << key;
        return item;
    }

    // Declared before viewer on purpose: members are built in declaration order, and viewer's
    // initializer calls home.scratch().
    test::TempHome home;
    test::StandInViewerFixture viewer{home.scratch() + QStringLiteral("/viewer")};
};

// Seven catalogue rows, six for one patient split over two studies and one for a second patient,
// become a patient, study, image hierarchy whose keys the tree exposes in display order.
TEST_F(ImageBrowserTest, RunsOfCatalogueRowsBecomePatientsStudiesAndImages) {
    std::vector<test::CtImageOptions> images;
    // Three images per study UID, so each study node must gather a run of three consecutive rows.
    for (const char* study : {"1.2.826.1.1", "1.2.826.1.1", "1.2.826.1.1", "1.2.826.1.2",
                              "1.2.826.1.2", "1.2.826.1.2"}) {
        images.push_back(smallImage(QStringLiteral("Adams^Eve"), QStringLiteral("P-1"),
                                    QString::fromLatin1(study)));
    }
    images.push_back(smallImage(QStringLiteral("Berger^Max"), QStringLiteral("P-2"),
                                QStringLiteral("1.2.826.1.3")));
    // Only the last image gets an explicit date and time, which reappear joined by a space in that
    // image's Study Date column.
    images.back().studyDate = QStringLiteral("20231224");
    images.back().studyTime = QStringLiteral("0815");
    const std::vector<test::WrittenImage> written =
        test::fillViewer(viewer.folder(), home.scratch(), images);

    const auto window = test::openMainWindow();
    // With a readable catalogue the window is expected to start in upload mode 1.
    EXPECT_EQ(window->UploadMode(), 1);
    // In the expected keys each study shares its number with its first image, for example STUDY4
    // with IMAGE4.
    EXPECT_EQ(test::treeKeys(*window),
              test::texts({"PATIENT0", "STUDY1", "IMAGE1", "IMAGE2", "IMAGE3", "STUDY4", "IMAGE4",
                           "IMAGE5", "IMAGE6", "PATIENT7", "STUDY8", "IMAGE8"}));

    QTreeWidgetItem* adams = node(*window, "PATIENT0");
    EXPECT_EQ(adams->text(0), QStringLiteral("Adams Eve (ID=P-1)"));
    // Patients start expanded with the expanded icon, while studies start collapsed.
    EXPECT_EQ(adams->data(0, kNodeIconRole).toInt(), kExpandedIcon);
    EXPECT_TRUE(adams->isExpanded());
    QTreeWidgetItem* study = node(*window, "STUDY4");
    // A study's text is its UID followed by its description in parentheses.
    EXPECT_EQ(study->text(0), QStringLiteral("1.2.826.1.2 (Thorax)"));
    EXPECT_EQ(study->data(0, kNodeIconRole).toInt(), kStudyIcon);
    EXPECT_EQ(study->foreground(0).color(), QColor(0, 110, 0));  // green, readable on white
    EXPECT_FALSE(study->isExpanded());
    QTreeWidgetItem* image = node(*window, "IMAGE8");
    EXPECT_EQ(image->text(0), written.back().sopInstanceUid);
    EXPECT_EQ(image->data(0, kNodeIconRole).toInt(), kImageIcon);
    EXPECT_EQ(image->text(1), QStringLiteral("20231224 0815"));
    EXPECT_EQ(image->text(2), QStringLiteral("CT"));
    EXPECT_EQ(image->text(3), QStringLiteral("8x6"));
    EXPECT_EQ(image->parent(), node(*window, "STUDY8"));

    QTreeWidget* tree = window->browser().tree();
    const QStringList expectedColumns =
        test::texts({"Patients/Studies/Images", "Study Date", "Mod.", "Size", "Description"});
    ASSERT_EQ(tree->columnCount(), 5);
    for (int column = 0; column < 5; ++column) {
        EXPECT_EQ(tree->headerItem()->text(column), expectedColumns.at(column));
    }
    // The Size column is recognised by the key stored in its header item, not only by its visible
    // title.
    EXPECT_EQ(tree->headerItem()->data(3, kColumnKeyRole).toString(), QStringLiteral("SIZE"));

    // Collapsing and expanding swap the icon, for any node.
    tree->collapseItem(adams);
    // The icon role follows collapse and expand on patients and studies alike.
    EXPECT_EQ(adams->data(0, kNodeIconRole).toInt(), kCollapsedIcon);
    tree->expandItem(study);
    EXPECT_EQ(study->data(0, kNodeIconRole).toInt(), kExpandedIcon);
}

// Rows sorted by family name, then Study UID, place P-2's study between P-1's two, so P-1 appears
// as two separate patient nodes with P-2 between them.
TEST_F(ImageBrowserTest, InterleavedStudiesOfTwoPatientsWithOneFamilyNameSplitThePatient) {
    // Sorted by family name and Study UID: P-1's studies enclose P-2's.
    test::fillViewer(viewer.folder(), home.scratch(),
                     {smallImage(QStringLiteral("Smith^Ann"), QStringLiteral("P-1"),
                                 QStringLiteral("1.2.826.2.1")),
                      smallImage(QStringLiteral("Smith^Bob"), QStringLiteral("P-2"),
                                 QStringLiteral("1.2.826.2.2")),
                      smallImage(QStringLiteral("Smith^Ann"), QStringLiteral("P-1"),
                                 QStringLiteral("1.2.826.2.3"))});
    const auto window = test::openMainWindow();
    QTreeWidget* tree = window->browser().tree();
    QStringList patients;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        patients << tree->topLevelItem(i)->text(0);
    }
    // The same patient appears twice because a patient node covers only a consecutive run of rows
    // for one patient.
    EXPECT_EQ(patients,
              test::texts({"Smith Ann (ID=P-1)", "Smith Bob (ID=P-2)", "Smith Ann (ID=P-1)"}));
}

// Checking a node passes the mark down to its descendants only; marks are never recomputed upward,
// and only checked image nodes are queued.
TEST_F(ImageBrowserTest, ChecksGoDownToDescendantsAndOnlyCheckedImagesAreQueued) {
    const std::vector<test::WrittenImage> written = test::fillViewer(
        viewer.folder(), home.scratch(),
        {smallImage(QStringLiteral("Adams^Eve"), QStringLiteral("P-1"), QStringLiteral("1.2.9.1")),
         smallImage(QStringLiteral("Adams^Eve"), QStringLiteral("P-1"), QStringLiteral("1.2.9.1")),
         smallImage(QStringLiteral("Adams^Eve"), QStringLiteral("P-1"), QStringLiteral("1.2.9.2")),
         smallImage(QStringLiteral("Berger^Max"), QStringLiteral("P-2"),
                    QStringLiteral("1.2.9.3"))});
    const auto window = test::openMainWindow();
    ImageBrowser& browser = window->browser();
    // Re-reads the checks on every call, so each assertion sees the tree's current state.
    const auto queuedFiles = [&] {
        QStringList files;
        for (const QueuedEntry& entry : browser.QueueCheckedImages(viewer.folder())) {
            files << entry.path;
        }
        return files;
    };

    // A study checked without any image hands nothing over.
    QTreeWidgetItem* firstStudy = node(*window, "STUDY1");
    // Check the study, then clear each image, to show that a parent's check alone queues nothing.
    firstStudy->setCheckState(0, Qt::Checked);
    for (int i = 0; i < firstStudy->childCount(); ++i) {
        firstStudy->child(i)->setCheckState(0, Qt::Unchecked);
    }
    EXPECT_TRUE(queuedFiles().isEmpty());
    // Clearing every child leaves the study checked, since no upward recomputation happens.
    EXPECT_EQ(firstStudy->checkState(0), Qt::Checked);

    // Checking the patient checks everything below it, and nothing of the other patient.
    node(*window, "PATIENT0")->setCheckState(0, Qt::Checked);
    for (const char* key : {"STUDY1", "IMAGE1", "IMAGE2", "STUDY3", "IMAGE3"}) {
        EXPECT_EQ(node(*window, key)->checkState(0), Qt::Checked) << key;
    }
    // PATIENT4 and IMAGE5 belong to the other patient and must stay untouched.
    EXPECT_EQ(node(*window, "PATIENT4")->checkState(0), Qt::Unchecked);
    EXPECT_EQ(node(*window, "IMAGE5")->checkState(0), Qt::Unchecked);

    // Unchecking one image leaves its study and patient checked; changes of colour or icon
    // do not pass the study's mark down again.
    QTreeWidgetItem* dropped = node(*window, "IMAGE2");
    // Collapse and expand change the study's icon data; that change must not be taken for a check
    // change and pushed down to IMAGE2 again.
    dropped->setCheckState(0, Qt::Unchecked);
    window->browser().tree()->collapseItem(firstStudy);
    window->browser().tree()->expandItem(firstStudy);
    EXPECT_EQ(firstStudy->checkState(0), Qt::Checked);
    EXPECT_EQ(node(*window, "PATIENT0")->checkState(0), Qt::Checked);
    EXPECT_EQ(dropped->checkState(0), Qt::Unchecked);

    QStringList expected;
    for (const char* key : {"IMAGE1", "IMAGE3"}) {
        // A queued catalogue image is the file Images/<node text>.dcm under the viewer folder,
        // where node text is the SOP Instance UID, in tree order, so IMAGE1 comes before IMAGE3.
        expected << QDir(viewer.folder())
                        .filePath(QStringLiteral("Images/") + node(*window, key)->text(0) +
                                  QStringLiteral(".dcm"));
    }
    EXPECT_EQ(queuedFiles(), expected);
    for (const QString& file : expected) {
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    }
    // Image nodes never count as files.
    EXPECT_TRUE(browser.QueueCheckedFiles().isEmpty());
}

// Reading a folder lists only its top-level files, so nested/inside.txt and the nested folder are
// absent and two nodes remain.
TEST_F(ImageBrowserTest, AFolderListsItsFilesWithSizesAndRefusesAPathTwice) {
    const QString folder = home.scratch() + QStringLiteral("/incoming/");
    QDir().mkpath(folder + QStringLiteral("nested"));
    // Creates the file at an exact size; QFile closes it when it goes out of scope.
    const auto write = [&](const QString& name, qint64 size) {
        QFile file(folder + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_TRUE(file.resize(size));
    };
    write(QStringLiteral("big.bin"), 1234567);
    write(QStringLiteral("small.txt"), 123);
    write(QStringLiteral("nested/inside.txt"), 5);

    // Created before the window so it can answer any modal box the window raises.
    ModalAnswerer person;
    const auto window = test::openMainWindow();
    window->ReadDir(folder);
    ImageBrowser& browser = window->browser();
    QTreeWidget* tree = browser.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->headerItem()->text(1), QStringLiteral("Size"));
    EXPECT_EQ(tree->headerItem()->text(2), QStringLiteral("Date modified"));
    QTreeWidgetItem* big =
        browser.node(QStringLiteral("IMAGE") + folder + QStringLiteral("big.bin"));
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->text(0), folder + QStringLiteral("big.bin"));
    // Sizes are grouped in threes by spaces with leading padding: 1234567 shows as "  1 234 567"
    // and 123 as "    123".
    EXPECT_EQ(big->text(1), QStringLiteral("  1 234 567"));
    EXPECT_FALSE(big->text(2).isEmpty());
    // File nodes carry the study icon, not the image icon.
    EXPECT_EQ(big->data(0, kNodeIconRole).toInt(), kStudyIcon);
    QTreeWidgetItem* small =
        browser.node(QStringLiteral("IMAGE") + folder + QStringLiteral("small.txt"));
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->text(1), QStringLiteral("    123"));

    // Adding a path the tree already holds raises one critical box titled Quillbox that names the
    // path; the answerer dismisses it and the node count stays at two.
    person.expect(QStringLiteral("QMessageBox"), ModalAnswerer::pressMessageButton());
    browser.AddFileToTree(folder + QStringLiteral("big.bin"));
    EXPECT_EQ(tree->topLevelItemCount(), 2);
    ASSERT_EQ(person.seen.size(), 1u);
    EXPECT_EQ(person.seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(person.seen[0].title, QStringLiteral("Quillbox"));
    EXPECT_TRUE(person.seen[0].text.contains(folder + QStringLiteral("big.bin")))
        << person.seen[0].text.toStdString();

    // File nodes are queued as the files they name, never under the viewer's image folder,
    // even while a viewer folder is set.
    big->setCheckState(0, Qt::Checked);
    // A checked file node is queued as its own path, while QueueCheckedImages, given the viewer
    // folder, ignores it.
    const QList<QueuedEntry> files = browser.QueueCheckedFiles();
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files.front().path, folder + QStringLiteral("big.bin"));
    EXPECT_TRUE(browser.QueueCheckedImages(viewer.folder()).isEmpty());
}

TEST_F(ImageBrowserTest, WithoutACatalogueTheTreeKeepsItsContentAndRefreshDoesNothing) {
    // Overrides SetUp's setting with a folder that holds no catalogue.
    test::writeSetting(home, QStringLiteral("Database Path"),
                       home.scratch() + QStringLiteral("/no-viewer"), QStringLiteral("VIEWER"));
    const QString folder = home.scratch() + QStringLiteral("/files/");
    QDir().mkpath(folder);
    // Opening for writing creates the empty file; the temporary QFile closes it at once.
    QFile(folder + QStringLiteral("a.txt")).open(QIODevice::WriteOnly);
    const auto window = test::openMainWindow();
    window->ReadDir(folder);
    // Even after activation the database stays closed, and Refresh must keep the one file node
    // from ReadDir instead of clearing the tree.
    window->Form_Activate();
    EXPECT_FALSE(window->browser().isDatabaseOpen());
    window->findChild<QPushButton*>(QStringLiteral("cmdRefresh"))->click();
    EXPECT_EQ(window->browser().tree()->topLevelItemCount(), 1);
}

// At the window's smallest size a study still reads by its description: the node keeps its
// text (UID and description), cut in the middle where it is too long; the description has a
// column of its own that fits beside the tree column; the full UID is in the tooltip.
TEST_F(ImageBrowserTest, AtTheSmallestSizeAStudyReadsByItsDescriptionAndTheColumnsFit) {
    // A UID long enough that the study text cannot fit at the window's smallest size.
    const QString longUid =
        QStringLiteral("1.2.826.0.1.3680043.8.498.10293847561029384756102938475610293847");
    test::fillViewer(viewer.folder(), home.scratch(),
                     {smallImage(QStringLiteral("Adams^Eve"), QStringLiteral("P-1"), longUid)});
    const auto window = test::openMainWindow();
    window->resize(window->minimumSize());
    // Lets the resize and layout events run before column widths are measured.
    QTest::qWait(50);
    QTreeWidget* tree = window->browser().tree();
    QTreeWidgetItem* study = node(*window, "STUDY1");
    ASSERT_NE(study, nullptr);
    // The item's text keeps the whole UID; shortening happens only when it is drawn.
    EXPECT_EQ(study->text(0), longUid + QStringLiteral(" (Thorax)"));
    EXPECT_EQ(study->text(4), QStringLiteral("Thorax"));
    EXPECT_TRUE(study->toolTip(0).contains(longUid)) << study->toolTip(0).toStdString();
    QTreeWidgetItem* image = node(*window, "IMAGE1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->toolTip(0), image->text(0));

    QHeaderView* header = tree->header();
    const int last = tree->columnCount() - 1;
    // The last column's right edge must lie inside the viewport, with no horizontal overflow.
    EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last),
              tree->viewport()->width())
        << "the last column runs past the tree";
    // The study's text is wider than its column: cut, and cut in the middle, so that the
    // description at its end stays in view.
    const QFontMetrics metrics(tree->font());
    // The text really is wider than column 0, so the middle elide mode does take effect and keeps
    // the trailing description visible.
    EXPECT_GT(metrics.horizontalAdvance(study->text(0)), header->sectionSize(0));
    EXPECT_EQ(tree->textElideMode(), Qt::ElideMiddle);
}

}  // namespace
}  // namespace quillbox
