#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillbox {

// "Address Book": the known recipients in `lst`; choosing one (click, arrow keys, Space or
// Enter) copies it into "Send To:", where any other address may be typed too. "&Ok"
// confirms; "&Cancel", Esc and the close button stop the send.
class frmAddressBook : public QDialog {
    Q_OBJECT
  public:
    explicit frmAddressBook(const QStringList& addresses, QWidget* parent = nullptr);

    QString sendTo() const;

  private:
    void takeCurrent();

    QListWidget* lst;
    QLabel* Label1;
    QLineEdit* txtSendTo;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};

}  // namespace quillbox
