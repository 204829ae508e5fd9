#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quillbox {

// "FTP Login": the user name and password for the server, and whether to remember the
// password. OK is the default button, Esc presses Cancel.
class frmLogin : public QDialog {
    Q_OBJECT
  public:
    // `remembered`: the settings file holds a password, so "Remember my password" starts
    // ticked; OK with it still ticked replaces the stored one, unticking it removes it.
    // (After the parent, so that a caller that passes only a parent cannot hand it over as
    // this flag.)
    frmLogin(const QString& userName, const QString& password, QWidget* parent = nullptr,
             bool remembered = false);

    QString userName() const;
    QString password() const;
    bool rememberPassword() const;

  private:
    QCheckBox* chkStorePass;
    QLabel* lblLabels[2];
    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
};

}  // namespace quillbox
