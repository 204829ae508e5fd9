/*
 * Swallows key presses that carry Alt and a printable character when they are aimed at a field
 * that would type them, for the whole application. One event filter sits on the application
 * object. install adds it as a direct child there, so a second call finds it and adds nothing.
 * eventFilter first asks typesText whether the receiver takes text, then looks at the modifiers.
 */
#include "ui/AltLetterGuard.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quillbox {
namespace {

// Read-only line and text edits type nothing, so their Alt keys pass on. Any spin box counts as
// typing, read-only or not.
bool typesText(const QObject* target) {
    if (const auto* line = qobject_cast<const QLineEdit*>(target)) {
        return !line->isReadOnly();
    }
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(target)) {
        return !plain->isReadOnly();
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(target)) {
        return !rich->isReadOnly();
    }
    return qobject_cast<const QAbstractSpinBox*>(target) != nullptr;
}

}  // namespace

void AltLetterGuard::install(QCoreApplication* application) {
    if (application == nullptr ||
        application->findChild<AltLetterGuard*>(QString(), Qt::FindDirectChildrenOnly)) {
        return;
    }
    application->installEventFilter(new AltLetterGuard(application));
}

bool AltLetterGuard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !typesText(watched)) {
        return false;
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    // Returning true drops the event. Alt with Ctrl held passes on, and so do keys whose text is
    // empty or not printable, such as arrows or Alt+Backspace.
    return modifiers.testFlag(Qt::AltModifier) && !modifiers.testFlag(Qt::ControlModifier) &&
           !key->text().isEmpty() && key->text().front().isPrint();
}

}  // namespace quillbox
