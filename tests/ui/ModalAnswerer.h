#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <vector>

namespace quillbox::test {

// The person in front of the window: answers whichever modal dialog opens, one scripted step
// per dialog, by filling its fields and pressing its buttons as a person would. Dialogs that
// no step was scripted for are recorded and closed (message boxes with their default button,
// other dialogs as by their close button), so a test never hangs on them.
class ModalAnswerer : public QObject {
    Q_OBJECT
  public:
    using Action = std::function<void(QWidget* dialog)>;

    // What the person saw.
    struct Seen {
        QString objectName;  // the dialog's object name ("frmLogin", ...), or "QMessageBox"
        QString title;
        QString text;  // a message box's text
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        bool scripted = false;
    };

    ModalAnswerer();
    ~ModalAnswerer() override;

    // The next dialog must be `objectName` (or "QMessageBox"); `action` answers it.
    void expect(const QString& objectName, Action action);
    // Steps not used yet.
    size_t pending() const { return steps_.size(); }

    std::vector<Seen> seen;
    // Called for each dialog before it is answered (for looking at the dialog's state).
    std::function<void(QWidget*)> onDialog;

    // Common actions.
    static Action press(const QString& buttonName);
    static Action pressMessageButton(QMessageBox::StandardButton button = QMessageBox::Ok);
    static Action setText(const QString& fieldName, const QString& text);
    static Action setChecked(const QString& boxName, bool checked);
    static Action clickListItem(const QString& listName, const QString& text);
    static Action closeByTitleBar();
    // Runs the actions in order on the same dialog.
    static Action all(std::vector<Action> actions);

  private:
    void poll();

    struct Step {
        QString objectName;
        Action action;
    };
    std::deque<Step> steps_;
    QTimer timer_;
    QPointer<QWidget> current_;
};

}  // namespace quillbox::test
