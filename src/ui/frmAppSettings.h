#pragma once

#include <QDialog>
#include <functional>

#include "core/UserInteraction.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace quillbox {

// "Application settings". Filled in a fixed order, because filling a check box runs the same
// rules as clicking it: a common password implies password protection, removing protection
// removes the common password, and "Write debug log" acts on the session at once.
class frmAppSettings : public QDialog {
    Q_OBJECT
  public:
    // `editCancelled` is the value EditCancelled kept from the previous opening.
    frmAppSettings(bool editCancelled, std::function<void(qint32)> debugLogChanged,
                   QWidget* parent = nullptr);

    void fill(const SettingsForm& form);
    // The controls' values; the port as the OK button accepted it.
    SettingsForm readBack() const;
    // Whether the last closing by a button was "&Cancel".
    bool EditCancelled() const { return editCancelled_; }

  private:
    void cmdOK_Click();
    void showLocked(const QStringList& lockedKeys);
    void cmdCanlel_Click();

    QCheckBox* chkAnonymize;
    QCheckBox* chkShowAddress;
    QCheckBox* chkDebug;
    QLineEdit* txtPass;
    QCheckBox* chkAutoPass;
    QLineEdit* txtID;
    QLineEdit* txtDefSubj;
    QLineEdit* txtDownPath;
    QCheckBox* chkInfo;
    QCheckBox* chkAutoMail;
    QCheckBox* chkPassZip;
    QCheckBox* chkCAE;
    QCheckBox* chkCompress;
    QLineEdit* txtIVPath;
    QLineEdit* txtUpDir;
    QLineEdit* txtPort;
    QLineEdit* txtIP;
    QPushButton* cmdCanlel;
    QPushButton* cmdOK;

    bool editCancelled_;
    qint32 acceptedPort_ = 0;
    std::function<void(qint32)> debugLogChanged_;
};

}  // namespace quillbox
