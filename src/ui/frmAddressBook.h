#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillbox {

// "Address Book": the known recipients in `lst`; choosing one (click, arrow keys, Space or
// Enter) copies it into "Send To:", where any other e-mail address may be typed too (added
// to the book only once the person says so). "&Ok" confirms; "&Cancel", Esc and the close
// button stop the send.
class frmAddressBook : public QDialog {
    Q_OBJECT
  public:
    explicit frmAddressBook(const QStringList& addresses, QWidget* parent = nullptr);

    QString sendTo() const;

  private:
    void takeCurrent();
    // Accepts an address from the book, or a new one the person confirms adding; refuses
    // text that is no e-mail address and says why.
    void cmdOK_Click();
    bool confirmNewAddress(const QString& address);

    QListWidget* lst;
    QLabel* Label1;
    QLineEdit* txtSendTo;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    QStringList known_;
};

}  // namespace quillbox
