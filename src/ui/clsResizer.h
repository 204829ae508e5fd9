#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

namespace quillbox {

// Keeps a window's controls in proportion when the window is resized, and remembers a
// window's size and position per user between runs.
//
// The controls are the named widgets of the window's inner area (a main window's central
// widget, else the window itself) that sit where their geometry puts them, and the same below
// such a control. Widgets that a layout places follow their parent, and the parts of Qt's
// composite widgets ("qt_..." or unnamed) follow theirs; both are left alone. Fonts are left
// as they are.
class clsResizer {
  public:
    // Records every control's geometry and the inner area's size, and keeps F. Call it while
    // the inner area has its designed, non-zero size.
    void SaveSizes(QWidget* F);
    // Places every recorded control in proportion to the inner area's current size, always
    // from the recorded layout, so any sequence of resizes ends in the same layout for the
    // same size. Does nothing while F is minimized. A combo box keeps its height.
    void ResizeControls(QWidget* F);

    // Restores F's size and position from the per-user store ("Forms" group, keys
    // "<window>:<user>:H/W/T/L"); only stored values above 0 are applied. A position no
    // screen shows is moved onto the primary screen; "M" = 1 maximizes F again.
    void LoadSize(QWidget* F, const QString& user);
    // Writes F's size and position to the per-user store; a maximized window's are those it
    // has when restored, and "M" says it was maximized.
    void SaveFormSize(QWidget* F, const QString& user);
    // Moves F onto the primary screen when no screen shows a usable part of it.
    static void keepOnScreen(QWidget* F);

    QWidget* MyForm() const { return myForm_; }
    void setMyForm(QWidget* form) { myForm_ = form; }

    // The widgets that count as controls of F, in collection order.
    static QList<QWidget*> controlsOf(QWidget* F);
    // The area whose size the layout is scaled by.
    static QWidget* innerArea(QWidget* F);

  private:
    struct Record {
        QPointer<QWidget> control;
        QRect geometry;
    };
    QPointer<QWidget> myForm_;
    QList<Record> layout_;
    QSize reference_;
};

}  // namespace quillbox
