#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillbox {

// "Address Book": the known recipients in `lst`; clicking one copies it into "Send To:",
// where any other address may be typed too. Only "&Ok" confirms.
class frmAddressBook : public QDialog {
    Q_OBJECT
  public:
    explicit frmAddressBook(const QStringList& addresses, QWidget* parent = nullptr);

    QString sendTo() const;

  private:
    QListWidget* lst;
    QLabel* Label1;
    QLineEdit* txtSendTo;
    QPushButton* cmdOK;
};

}  // namespace quillbox
