#include "ui/clsResizer.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QSettings>

#include "platform/UserStore.h"

namespace quillbox {
namespace {

QString formKey(const QWidget* F, const QString& user, const char* which) {
    return F->objectName() + u':' + user + u':' + QLatin1String(which);
}

// Freezes drawing of a window for the life of the scope: one repaint per re-layout instead
// of one per control.
class DrawingFreeze {
  public:
    explicit DrawingFreeze(QWidget* window) : window_(window) { window_->setUpdatesEnabled(false); }
    ~DrawingFreeze() { window_->setUpdatesEnabled(true); }
    DrawingFreeze(const DrawingFreeze&) = delete;
    DrawingFreeze& operator=(const DrawingFreeze&) = delete;

  private:
    QWidget* window_;
};

}  // namespace

QWidget* clsResizer::innerArea(QWidget* F) {
    if (auto* main = qobject_cast<QMainWindow*>(F); main != nullptr && main->centralWidget()) {
        return main->centralWidget();
    }
    return F;
}

namespace {

// A named widget that sits where its geometry puts it. Widgets a layout places follow their
// parent, and Qt's own parts of a composite widget ("qt_...", or unnamed) are placed by it.
bool isControl(const QWidget* widget) {
    const QString name = widget->objectName();
    return !name.isEmpty() && !name.startsWith(QLatin1String("qt_")) && !widget->isWindow() &&
           widget->parentWidget() != nullptr && widget->parentWidget()->layout() == nullptr;
}

// Controls below `container`, depth first in child order; only controls are looked into,
// so the inner parts of a tab strip or a tree are never taken for the window's own.
void collectControls(QWidget* container, QList<QWidget*>& controls) {
    for (QObject* object : container->children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget != nullptr && isControl(widget)) {
            controls << widget;
            collectControls(widget, controls);
        }
    }
}

}  // namespace

QList<QWidget*> clsResizer::controlsOf(QWidget* F) {
    QList<QWidget*> controls;
    collectControls(innerArea(F), controls);
    return controls;
}

void clsResizer::SaveSizes(QWidget* F) {
    myForm_ = F;
    layout_.clear();
    for (QWidget* control : controlsOf(F)) {
        layout_ << Record{control, control->geometry()};
    }
    reference_ = innerArea(F)->size();
}

void clsResizer::ResizeControls(QWidget* F) {
    if (F->isMinimized() || reference_.isEmpty()) {
        return;
    }
    const DrawingFreeze freeze(F);
    const QSize now = innerArea(F)->size();
    const float horizontal = float(now.width()) / float(reference_.width());
    const float vertical = float(now.height()) / float(reference_.height());
    for (const Record& record : layout_) {
        QWidget* control = record.control;
        if (control == nullptr) {
            continue;
        }
        const QRect& was = record.geometry;
        const int left = qRound(horizontal * float(was.x()));
        const int top = qRound(vertical * float(was.y()));
        const int width = qRound(horizontal * float(was.width()));
        const int height = qobject_cast<QComboBox*>(control) != nullptr
                               ? control->height()
                               : qRound(vertical * float(was.height()));
        control->setGeometry(left, top, width, height);
    }
}

void clsResizer::LoadSize(QWidget* F, const QString& user) {
    const DrawingFreeze freeze(F);
    const std::unique_ptr<QSettings> store = openUserStore();
    store->beginGroup(QStringLiteral("Forms"));
    const auto read = [&](const char* which) {
        return store->value(formKey(F, user, which), 0).toInt();
    };
    const int height = read("H");
    const int width = read("W");
    const int top = read("T");
    const int left = read("L");
    const bool maximized = read("M") != 0;
    if (height > 0) {
        F->resize(F->width(), height);
    }
    if (width > 0) {
        F->resize(width, F->height());
    }
    if (top > 0) {
        F->move(F->x(), top);
    }
    if (left > 0) {
        F->move(left, F->y());
    }
    keepOnScreen(F);
    if (maximized) {
        F->setWindowState(F->windowState() | Qt::WindowMaximized);
    }
}

void clsResizer::keepOnScreen(QWidget* F) {
    // A screen that was there when the position was stored may be gone (a second monitor, a
    // smaller resolution): a window nobody can see or grab is of no use.
    const QRect frame(F->pos(), F->frameGeometry().size());
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect visible = screen->availableGeometry().intersected(frame);
        if (visible.width() >= 100 && visible.height() >= 50) {
            return;
        }
    }
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        F->move(primary->availableGeometry().topLeft());
    }
}

void clsResizer::SaveFormSize(QWidget* F, const QString& user) {
    const std::unique_ptr<QSettings> store = openUserStore();
    store->beginGroup(QStringLiteral("Forms"));
    // A maximized window keeps the size and place it comes back to when restored.
    const QRect normal = F->isMaximized() ? F->normalGeometry() : F->geometry();
    const QPoint at = F->isMaximized() ? normal.topLeft() : F->pos();
    store->setValue(formKey(F, user, "H"), QString::number(normal.height()));
    store->setValue(formKey(F, user, "W"), QString::number(normal.width()));
    store->setValue(formKey(F, user, "T"), QString::number(at.y()));
    store->setValue(formKey(F, user, "L"), QString::number(at.x()));
    store->setValue(formKey(F, user, "M"),
                    F->isMaximized() ? QStringLiteral("1") : QStringLiteral("0"));
}

}  // namespace quillbox
