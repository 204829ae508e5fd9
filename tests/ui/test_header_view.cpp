// The header view of the window: the selected image before and after anonymization, and no
// copy of it left behind once the view is closed.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include "ModalAnswerer.h"
#include "UiKit.h"

#include "kit/DicomFactory.h"
#include "kit/TempHome.h"
#include "ui/HeaderViewDialog.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

// The first row of the view with `tag` at `depth`, or null.
QTreeWidgetItem* rowTagged(QTreeWidget* tree, const char* tag, int depth = 0) {
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        int itemDepth = 0;
        for (QTreeWidgetItem* up = (*it)->parent(); up != nullptr; up = up->parent()) {
            ++itemDepth;
        }
        if ((*it)->text(HeaderViewDialog::TagColumn) == QString::fromLatin1(tag) &&
            itemDepth == depth) {
            return *it;
        }
    }
    return nullptr;
}

QStringList headerFolders(const test::TempHome& home) {
    return QDir(home.path(QStringLiteral("Temp")))
        .entryList({QStringLiteral("HeaderView-*")}, QDir::Dirs | QDir::Hidden);
}

// What the person sees of the CT image's copy: the name and the SOP Instance UID replaced,
// the institution emptied, a nested sequence's items indented; the copy exists while shown.
void checkImageView(QWidget* dialog, const test::WrittenImage& image, QString& copyFolder) {
    auto* view = qobject_cast<HeaderViewDialog*>(dialog);
    ASSERT_NE(view, nullptr);
    copyFolder = view->view().copyFolder();
    EXPECT_EQ(QDir(copyFolder).entryList(QDir::Files).size(), 1);
    QTreeWidget* tree = view->rowsTree();

    QTreeWidgetItem* name = rowTagged(tree, "(0010,0010)");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(HeaderViewDialog::BeforeColumn),
              QStringLiteral("M\u00fcller^J\u00fcrgen"));
    EXPECT_NE(name->text(HeaderViewDialog::AfterColumn),
              name->text(HeaderViewDialog::BeforeColumn));
    EXPECT_EQ(name->text(HeaderViewDialog::ChangeColumn), QStringLiteral("changed"));

    QTreeWidgetItem* sop = rowTagged(tree, "(0008,0018)");
    ASSERT_NE(sop, nullptr);
    EXPECT_EQ(sop->text(HeaderViewDialog::BeforeColumn), image.sopInstanceUid);
    EXPECT_FALSE(sop->text(HeaderViewDialog::AfterColumn).isEmpty());
    EXPECT_NE(sop->text(HeaderViewDialog::AfterColumn), image.sopInstanceUid);

    QTreeWidgetItem* institution = rowTagged(tree, "(0008,0080)");
    ASSERT_NE(institution, nullptr);
    EXPECT_FALSE(institution->text(HeaderViewDialog::BeforeColumn).isEmpty());
    const QString after = institution->text(HeaderViewDialog::AfterColumn);
    EXPECT_TRUE(after.isEmpty() || after == QStringLiteral("(removed)")) << after.toStdString();
    EXPECT_FALSE(institution->text(HeaderViewDialog::ChangeColumn).isEmpty());

    // The pixel data is a size, never the pixels.
    QTreeWidgetItem* pixels = rowTagged(tree, "(7fe0,0010)");
    ASSERT_NE(pixels, nullptr);
    EXPECT_TRUE(pixels->text(HeaderViewDialog::BeforeColumn).endsWith(QStringLiteral("bytes)")));

    // The Other Patient IDs Sequence's item and what it holds sit under the sequence.
    QTreeWidgetItem* otherIds = rowTagged(tree, "(0010,1002)");
    ASSERT_NE(otherIds, nullptr);
    ASSERT_GE(otherIds->childCount(), 1);
    EXPECT_EQ(otherIds->child(0)->text(HeaderViewDialog::TagColumn), QStringLiteral("(fffe,e000)"));
    EXPECT_GE(otherIds->child(0)->childCount(), 1);
}

// A small CT image, or an ultrasound image that says it shows text burned into its pixels
// (refused while the station's BurnedInAnnotation is Refuse, as it is by default).
test::WrittenImage smallImage(const QString& path, bool burnedIn) {
    test::CtImageOptions options;
    options.rows = options.columns = 16;
    if (burnedIn) {
        options.extend = [](DcmItem& data) {
            data.putAndInsertString(DCM_Modality, "US");
            data.putAndInsertString(DCM_BurnedInAnnotation, "YES");
        };
    }
    return test::writeCtImage(path, options);
}

// The header view from the File menu (and the tree's own menu) for the node the person
// picked: an image gets the view, and its copy is gone once the view closes; an image the
// station refuses to send and a node that is no image get a box saying why, and leave nothing.
TEST(HeaderView, SelectedImageBeforeAndAfterWithNoCopyLeftBehind) {
    test::TempHome home;
    const QString folder = home.scratch() + QStringLiteral("/files/");
    QDir().mkpath(folder);
    const test::WrittenImage ct = smallImage(folder + QStringLiteral("ct.dcm"), false);
    const test::WrittenImage burnedIn = smallImage(folder + QStringLiteral("us.dcm"), true);

    const auto window = test::openMainWindow();
    window->browser().AddFiles({ct.path, burnedIn.path});
    QTreeWidget* tree = window->browser().tree();
    auto* action = window->findChild<QAction*>(QStringLiteral("mnuHeaderView"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(tree->actions().contains(action)) << "on the tree's context menu";

    struct Case {
        const char* name;
        QTreeWidgetItem* selected;
        const char* dialog;   // what opens
        const char* boxSays;  // part of the box's text ("" for the view)
    };
    const Case cases[] = {
        {"image", window->browser().node(QStringLiteral("IMAGE") + ct.path), "HeaderViewDialog",
         ""},
        {"image refused for burned-in text",
         window->browser().node(QStringLiteral("IMAGE") + burnedIn.path), "QMessageBox",
         "identity"},
        {"patient node", tree->topLevelItem(0), "QMessageBox", "Select an image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.selected, nullptr);
        tree->setCurrentItem(c.selected);
        test::ModalAnswerer person;
        QString copyFolder;
        const bool isView = QString::fromLatin1(c.dialog) == QStringLiteral("HeaderViewDialog");
        person.expect(QString::fromLatin1(c.dialog), [&](QWidget* dialog) {
            if (isView) {
                checkImageView(dialog, ct, copyFolder);
                EXPECT_TRUE(QDir(copyFolder).exists());
            }
            dialog->close();
        });
        action->trigger();
        EXPECT_EQ(person.pending(), 0u);
        ASSERT_FALSE(person.seen.empty());
        EXPECT_TRUE(
            person.seen.front().text.contains(QString::fromLatin1(c.boxSays), Qt::CaseInsensitive))
            << person.seen.front().text.toStdString();
        if (isView) {
            EXPECT_FALSE(copyFolder.isEmpty());
            EXPECT_FALSE(QDir(copyFolder).exists()) << "the copy outlived the view";
        }
        EXPECT_EQ(headerFolders(home), QStringList());
        EXPECT_FALSE(window->isRunning());
    }
}

}  // namespace
}  // namespace quillbox
