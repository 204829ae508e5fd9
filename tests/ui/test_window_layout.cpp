// At their default sizes the window and its dialogs show every caption whole and no control
// covers another.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include "UiKit.h"
#include "ui/clsResizer.h"
#include "ui/frmAddressBook.h"
#include "ui/frmAppSettings.h"
#include "ui/frmLogin.h"
#include "ui/frmMessage.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

// Every caption of `window` fits its control.
void expectCaptionsFit(QWidget& window) {
    // Checks that the main window and four dialogs are laid out cleanly at their default sizes.
    // expectCaptionsFit shows a widget and lets pending events run so that the layout assigns real
    // geometry. It then compares every visible label and button with its size hint. The
    // main-window test also checks each control from clsResizer::controlsOf: the control must stay
    // inside its parent and must not overlap any sibling with the same parent.
    window.show();
    QApplication::processEvents();
    for (QWidget* control : window.findChildren<QWidget*>()) {
        // Only labels and buttons carry captions, so every other widget kind is skipped, and so is
        // every hidden control.
        if (!control->isVisible() || (qobject_cast<QLabel*>(control) == nullptr &&
                                      qobject_cast<QAbstractButton*>(control) == nullptr)) {
            continue;
        }
        const QSize needed = control->sizeHint();
        EXPECT_GE(control->width(), needed.width())
            << window.objectName().toStdString() << '/' << control->objectName().toStdString();
        EXPECT_GE(control->height(), needed.height())
            << window.objectName().toStdString() << '/' << control->objectName().toStdString();
    }
}

TEST(WindowLayoutTest, MainWindowCaptionsFitAndNoControlCoversAnother) {
    test::TempHome home;
    const auto window = test::openMainWindow();
    expectCaptionsFit(*window);
    const QList<QWidget*> controls = clsResizer::controlsOf(window.get());
    // Requiring more than 20 controls keeps the pairwise checks from passing with nothing to check
    // when controlsOf finds few or none.
    ASSERT_GT(controls.size(), 20);
    for (qsizetype i = 0; i < controls.size(); ++i) {
        const QRect area = controls[i]->geometry();
        EXPECT_TRUE(controls[i]->parentWidget()->rect().contains(area))
            << controls[i]->objectName().toStdString();
        // Each pair is compared once, since j starts after i. Only siblings are compared, because
        // geometry() is relative to the parent and rectangles of different parents do not share
        // coordinates.
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (controls[j]->parentWidget() == controls[i]->parentWidget()) {
                EXPECT_FALSE(area.intersects(controls[j]->geometry()))
                    << controls[i]->objectName().toStdString() << " and "
                    << controls[j]->objectName().toStdString();
            }
        }
    }
}

TEST(WindowLayoutTest, DialogCaptionsFit) {
    test::TempHome home;
    frmAppSettings settings(false, {});
    settings.fill(SettingsForm{});
    expectCaptionsFit(settings);
    frmLogin login(QStringLiteral("someone.with.a.long.name@example.org"), QString());
    expectCaptionsFit(login);
    frmAddressBook book({QStringLiteral("a@b.example")});
    expectCaptionsFit(book);
    frmMessage message(QStringLiteral("File can be downloaded from:"));
    expectCaptionsFit(message);
}

}  // namespace
}  // namespace quillbox
