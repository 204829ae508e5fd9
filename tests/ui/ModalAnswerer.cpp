/*
 * Plays the person at the screen in UI tests. A 10 ms timer polls for the active modal widget and
 * handles each new visible dialog once. It records the dialog in seen and shows it to onDialog. It
 * then answers it with the front scripted step if the object name matches, and otherwise dismisses
 * it. Steps queue in order through expect and are used up one per matching dialog. The static
 * helpers build actions that find a named child widget, assert that it exists and act on it as a
 * user would.
 */
#include "ModalAnswerer.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace quillbox::test {

ModalAnswerer::ModalAnswerer() {
    // The timer keeps firing inside a dialog's own modal event loop, so polling sees dialogs that
    // exec() is blocking on.
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
    timer_.start(10);
}

ModalAnswerer::~ModalAnswerer() = default;

void ModalAnswerer::expect(const QString& objectName, Action action) {
    steps_.push_back(Step{objectName, std::move(action)});
}

void ModalAnswerer::poll() {
    QWidget* dialog = QApplication::activeModalWidget();
    // current_ is the dialog last handled, so a dialog that stays open over several ticks is
    // recorded and answered only once. As a QPointer it reads null once that dialog is deleted.
    if (dialog == nullptr || dialog == current_ || !dialog->isVisible()) {
        return;
    }
    current_ = dialog;
    Seen record;
    auto* box = qobject_cast<QMessageBox*>(dialog);
    // Message boxes are matched by the fixed name "QMessageBox", so steps need not know each box's
    // object name.
    record.objectName = box != nullptr ? QStringLiteral("QMessageBox") : dialog->objectName();
    record.title = dialog->windowTitle();
    if (box != nullptr) {
        record.text = box->text();
        record.icon = box->icon();
    }
    if (onDialog) {
        onDialog(dialog);
    }
    // Only the front step is tried. A dialog that does not match it is recorded and dismissed, and
    // the step stays queued for a later dialog.
    if (!steps_.empty() && steps_.front().objectName == record.objectName) {
        record.scripted = true;
        seen.push_back(record);
        Action action = std::move(steps_.front().action);
        steps_.pop_front();
        // Answered from the dialog's own event loop, as a click would be, and not from inside
        // this timer: a dialog the answer opens in turn (a warning box) must find the timer
        // free to answer it.
        QTimer::singleShot(0, dialog, [dialog, action = std::move(action)] { action(dialog); });
        return;
    }
    seen.push_back(record);
    if (box != nullptr) {
        // An unscripted message box is finished with its default button's standard value, or Ok
        // when it has none, so nothing waits on it.
        box->done(box->defaultButton() != nullptr ? box->standardButton(box->defaultButton())
                                                  : int(QMessageBox::Ok));
    } else {
        dialog->close();
    }
}

ModalAnswerer::Action ModalAnswerer::press(const QString& buttonName) {
    return [buttonName](QWidget* dialog) {
        auto* button = dialog->findChild<QAbstractButton*>(buttonName);
        // ASSERT_NE returns only from this lambda: the click is skipped and the failure is
        // recorded against the running test.
        ASSERT_NE(button, nullptr) << buttonName.toStdString();
        button->click();
    };
}

ModalAnswerer::Action ModalAnswerer::pressMessageButton(QMessageBox::StandardButton which) {
    return [which](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        QAbstractButton* button = box->button(which);
        ASSERT_NE(button, nullptr);
        button->click();
    };
}

ModalAnswerer::Action ModalAnswerer::setText(const QString& fieldName, const QString& text) {
    return [fieldName, text](QWidget* dialog) {
        auto* field = dialog->findChild<QLineEdit*>(fieldName);
        ASSERT_NE(field, nullptr) << fieldName.toStdString();
        field->setText(text);
    };
}

ModalAnswerer::Action ModalAnswerer::setChecked(const QString& boxName, bool checked) {
    return [boxName, checked](QWidget* dialog) {
        auto* box = dialog->findChild<QCheckBox*>(boxName);
        ASSERT_NE(box, nullptr) << boxName.toStdString();
        // Clicks only when the state must change, since a click always flips the box; the box then
        // changes as it would for a person.
        if (box->isChecked() != checked) {
            box->click();
        }
    };
}

ModalAnswerer::Action ModalAnswerer::clickListItem(const QString& listName, const QString& text) {
    return [listName, text](QWidget* dialog) {
        auto* list = dialog->findChild<QListWidget*>(listName);
        ASSERT_NE(list, nullptr) << listName.toStdString();
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        // Exactly one item with this text must exist, so a missing or ambiguous entry fails rather
        // than clicking the wrong row.
        ASSERT_EQ(found.size(), 1) << text.toStdString();
        // Scrolling first makes the item's rectangle visible, so the mouse click at its centre
        // lands on that row in the viewport.
        list->scrollToItem(found.front());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(found.front()).center());
    };
}

ModalAnswerer::Action ModalAnswerer::closeByTitleBar() {
    // For a QDialog, close() rejects it, as the title bar's close button would.
    return [](QWidget* dialog) { dialog->close(); };
}

ModalAnswerer::Action ModalAnswerer::all(std::vector<Action> actions) {
    return [actions = std::move(actions)](QWidget* dialog) {
        // The actions run one after another in the same event, so fields are filled before the
        // button that reads them is pressed.
        for (const Action& action : actions) {
            action(dialog);
        }
    };
}

}  // namespace quillbox::test
