#pragma once

#include <QDialog>
#include <functional>

#include "core/UserInteraction.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace quillbox {

class DicomSettingsGroup;

// "Application settings": one tab per subject, each built of group boxes, so that settings
// added later find a place without the dialog growing off the screen. Filled in a fixed
// order, because filling a check box runs the same rules as clicking it: a common password
// implies password protection, removing protection removes the common password, and "Write
// debug log" acts on the session at once. OK refuses a port outside 1 to 65535 before
// anything is handed back.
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
    QWidget* buildConnectionPage();
    QWidget* buildSendingPage();
    QWidget* buildImagesPage();
    QGroupBox* buildServerGroup();
    QGroupBox* buildTransferGroup();
    QGroupBox* buildMessageGroup();
    QGroupBox* buildPackageGroup();
    QGroupBox* buildOptionsGroup();
    QGroupBox* buildViewerGroup();
    QGroupBox* buildPrivacyGroup();
    QLayout* buildButtons();
    // A labelled row of `form`; the label's mnemonic jumps to `field`.
    void addRow(QFormLayout* form, const QString& caption, QWidget* field);
    void lineUpLabels();
    void connectRules();
    // Tab goes through each page top to bottom, left to right, then to the buttons.
    void orderTabs();
    void fillChoices(const SettingsForm& form);

    // The port field as a port, or nullopt after the person was shown why not.
    std::optional<quint16> acceptablePort();
    void markPort(bool wrong);
    void cmdOK_Click();
    void showLocked(const QMap<QString, QString>& lockingFiles);
    void cmdCanlel_Click();

    QLabel* lblNotice = nullptr;
    QTabWidget* tabs = nullptr;
    QLineEdit* txtIP = nullptr;
    QLineEdit* txtPort = nullptr;
    QLineEdit* txtUpDir = nullptr;
    QLineEdit* txtID = nullptr;
    QLineEdit* txtPass = nullptr;
    QLineEdit* txtLoginName = nullptr;
    QLineEdit* txtKeyFile = nullptr;
    QComboBox* cboProtocol = nullptr;
    QComboBox* cboCipher = nullptr;
    QLineEdit* txtProfileOptions = nullptr;
    QComboBox* cboBurnedIn = nullptr;
    QComboBox* cboSecurity = nullptr;
    QSpinBox* spnRetries = nullptr;
    QLineEdit* txtDownPath = nullptr;
    QLineEdit* txtDefSubj = nullptr;
    QCheckBox* chkCAE = nullptr;
    QCheckBox* chkPassZip = nullptr;
    QCheckBox* chkAutoPass = nullptr;
    QCheckBox* chkInfo = nullptr;
    QCheckBox* chkAutoMail = nullptr;
    QCheckBox* chkShowAddress = nullptr;
    QCheckBox* chkDebug = nullptr;
    QLineEdit* txtIVPath = nullptr;
    QCheckBox* chkAnonymize = nullptr;
    QCheckBox* chkCompress = nullptr;
    QComboBox* cboProfile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCanlel = nullptr;
    QList<QLabel*> labels_;
    DicomSettingsGroup* grpDicom = nullptr;

    bool editCancelled_;
    qint32 acceptedPort_ = 0;
    std::function<void(qint32)> debugLogChanged_;
};

}  // namespace quillbox
