// Controls keep their proportions; a window's size and position are remembered per user.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "UiKit.h"
#include "platform/UserStore.h"
#include "ui/clsResizer.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

// A small form: two placed controls, a combo box, and a container whose child a layout
// places (that child follows its container, not the resizer).
struct ProbeForm {
    // The form is 400 by 300 and shown at the end, so the geometries set here are the ones the
    // resizer records.
    ProbeForm() {
        form.setObjectName(QStringLiteral("frmProbe"));
        form.resize(400, 300);
        button->setObjectName(QStringLiteral("cmdA"));
        button->setGeometry(10, 20, 100, 30);
        field->setObjectName(QStringLiteral("txtB"));
        field->setGeometry(150, 20, 201, 25);
        combo->setObjectName(QStringLiteral("cboC"));
        combo->setGeometry(10, 60, 120, 26);
        box->setObjectName(QStringLiteral("fraD"));
        box->setGeometry(0, 100, 400, 200);
        auto* layout = new QVBoxLayout(box);
        inner->setObjectName(QStringLiteral("txtInner"));
        layout->addWidget(inner);
        form.show();
    }
    QWidget form;
    QPushButton* button = new QPushButton(&form);
    QLineEdit* field = new QLineEdit(&form);
    QComboBox* combo = new QComboBox(&form);
    QWidget* box = new QWidget(&form);
    // Without a parent at first; addWidget puts it under box, so it never becomes a direct child
    // of the form.
    QLineEdit* inner = new QLineEdit;
};

TEST(ResizerTest, DoublingTheWindowDoublesEveryControlAndShrinkingRestoresIt) {
    test::TempHome home;
    ProbeForm probe;
    clsResizer resizer;
    // Records the form and each control's geometry as the base for every later scaling.
    resizer.SaveSizes(&probe.form);
    EXPECT_EQ(resizer.MyForm(), &probe.form);
    // Only direct children are listed, in creation order; txtInner sits under fraD and is left
    // out.
    EXPECT_EQ(clsResizer::controlsOf(&probe.form),
              (QList<QWidget*>{probe.button, probe.field, probe.combo, probe.box}));
    const QRect button = probe.button->geometry();
    const QRect field = probe.field->geometry();
    const QRect combo = probe.combo->geometry();

    probe.form.resize(800, 600);
    resizer.ResizeControls(&probe.form);
    // 800 by 600 is twice the recorded 400 by 300, so (10,20,100,30) becomes (20,40,200,60), and
    // the field's width of 201 becomes 402.
    EXPECT_EQ(probe.button->geometry(), QRect(20, 40, 200, 60));
    EXPECT_EQ(probe.field->geometry(), QRect(300, 40, 402, 50));
    // A combo box follows in width and position only.
    EXPECT_EQ(probe.combo->geometry(), QRect(20, 120, 240, combo.height()));
    EXPECT_EQ(probe.box->geometry(), QRect(0, 200, 800, 400));

    // Three steps in between end where one would: positions come from the recorded layout.
    for (const QSize size : {QSize(333, 111), QSize(1000, 900), QSize(400, 300)}) {
        probe.form.resize(size);
        resizer.ResizeControls(&probe.form);
    }
    EXPECT_EQ(probe.button->geometry(), button);
    EXPECT_EQ(probe.field->geometry(), field);
    EXPECT_EQ(probe.combo->geometry(), combo);
}

TEST(ResizerTest, AMinimizedWindowKeepsItsControlsUntilItIsRestored) {
    test::TempHome home;
    ProbeForm probe;
    clsResizer resizer;
    resizer.SaveSizes(&probe.form);
    probe.form.showMinimized();
    probe.form.resize(800, 600);
    // While the form is minimized, ResizeControls leaves the controls as they are.
    resizer.ResizeControls(&probe.form);
    EXPECT_EQ(probe.button->geometry(), QRect(10, 20, 100, 30));
    probe.form.showNormal();
    // After restoring, the same call applies the 800 by 600 scale.
    resizer.ResizeControls(&probe.form);
    EXPECT_EQ(probe.button->geometry(), QRect(20, 40, 200, 60));
}

TEST(ResizerTest, TheMainWindowScalesItsControlsWithItsInnerArea) {
    test::TempHome home;
    const auto window = test::openMainWindow();
    QWidget* inner = clsResizer::innerArea(window.get());
    auto* tabs = window->findChild<QTabWidget*>(QStringLiteral("sstabmain"));
    auto* send = window->findChild<QPushButton*>(QStringLiteral("cmdSend"));
    const QSize before = inner->size();
    const QRect tabsBefore = tabs->geometry();
    const QRect sendBefore = send->geometry();

    // The frame around the inner area stays the same size, so growing the window by the inner size
    // doubles that area.
    window->resize(window->width() + before.width(), window->height() + before.height());
    // ASSERT because every doubled geometry below depends on it.
    ASSERT_EQ(inner->size(), before * 2);
    EXPECT_EQ(tabs->geometry(), QRect(tabsBefore.topLeft() * 2, tabsBefore.size() * 2));
    EXPECT_EQ(send->geometry(), QRect(sendBefore.topLeft() * 2, sendBefore.size() * 2));
    // The tree follows its tab page, which follows the tab strip.
    EXPECT_GT(window->browser().tree()->width(), tabsBefore.width());

    window->resize(window->width() - before.width(), window->height() - before.height());
    EXPECT_EQ(tabs->geometry(), tabsBefore);
    EXPECT_EQ(send->geometry(), sendBefore);
}

TEST(ResizerTest, SizeAndPositionAreRememberedPerUserAndOnlyPositiveValuesApplied) {
    test::TempHome home;
    ProbeForm probe;
    clsResizer resizer;
    probe.form.setGeometry(120, 80, 500, 350);
    // Writes frmProbe:eve:W, H, T and L into the Forms group of the user store; W and H are stored
    // as text.
    resizer.SaveFormSize(&probe.form, QStringLiteral("eve"));
    {
        // The store sits in its own block, so this QSettings is destroyed before the next resizer
        // call reads the store.
        const std::unique_ptr<QSettings> store = openUserStore();
        store->beginGroup(QStringLiteral("Forms"));
        EXPECT_EQ(store->value(QStringLiteral("frmProbe:eve:W")).toString(), QStringLiteral("500"));
        EXPECT_EQ(store->value(QStringLiteral("frmProbe:eve:H")).toString(), QStringLiteral("350"));
        EXPECT_EQ(store->value(QStringLiteral("frmProbe:eve:T")).toInt(), probe.form.y());
        EXPECT_EQ(store->value(QStringLiteral("frmProbe:eve:L")).toInt(), probe.form.x());
    }

    probe.form.setGeometry(30, 40, 200, 100);
    resizer.LoadSize(&probe.form, QStringLiteral("eve"));
    EXPECT_EQ(probe.form.size(), QSize(500, 350));

    // Another user has nothing stored: nothing moves.
    probe.form.setGeometry(30, 40, 200, 100);
    const QPoint where = probe.form.pos();
    // No keys exist for bob, so neither the size nor the position changes.
    resizer.LoadSize(&probe.form, QStringLiteral("bob"));
    EXPECT_EQ(probe.form.size(), QSize(200, 100));
    EXPECT_EQ(probe.form.pos(), where);

    // Stored zero or negative values are not applied; positive ones are.
    {
        const std::unique_ptr<QSettings> store = openUserStore();
        store->beginGroup(QStringLiteral("Forms"));
        // H 0, T -20 and L 0 are skipped; only W 640 is applied, so the size becomes 640 by 100
        // and the position stays.
        store->setValue(QStringLiteral("frmProbe:ann:H"), QStringLiteral("0"));
        store->setValue(QStringLiteral("frmProbe:ann:W"), QStringLiteral("640"));
        store->setValue(QStringLiteral("frmProbe:ann:T"), QStringLiteral("-20"));
        store->setValue(QStringLiteral("frmProbe:ann:L"), QStringLiteral("0"));
    }
    resizer.LoadSize(&probe.form, QStringLiteral("ann"));
    EXPECT_EQ(probe.form.size(), QSize(640, 100));
    EXPECT_EQ(probe.form.pos(), where);
}

TEST(ResizerTest, TheMainWindowComesBackWhereItWasClosed) {
    test::TempHome home;
    {
        const auto window = test::openMainWindow();
        // Closing stores the size; the block destroys this window before the next one opens and
        // reads it back.
        window->resize(1100, 800);
        window->close();
    }
    const auto again = test::openMainWindow();
    EXPECT_EQ(again->size(), QSize(1100, 800));
}

}  // namespace
}  // namespace quillbox
