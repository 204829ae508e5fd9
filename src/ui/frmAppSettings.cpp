/*
 * Builds the settings dialog from three tab pages of group boxes, fills it from a SettingsForm and
 * reads one back. The constructor must finish before fill is called, because fill relies on the
 * check-box rules that connectRules installs. fill sets the controls in an order those rules make
 * matter, and fillChoices selects combo items so that an untouched choice reads back exactly as it
 * was read. showLocked passes each control with its settings key on. OK first validates the port
 * in acceptablePort; only then is acceptedPort_ set, and that is the port readBack reports.
 */
#include "ui/frmAppSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ProgramPaths.h"
#include "ui/DicomSettingsGroup.h"
#include "ui/SiteLocks.h"

namespace quillbox {
namespace {

// Sets the object name and hands the same widget back, so a control can be created, named and
// stored in one expression.
template <class Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Stacks the groups top to bottom on a new widget. The stretch below them keeps them at the top
// when the page is taller than they need.
QWidget* page(const char* name, std::initializer_list<QGroupBox*> groups) {
    auto* widget = named(new QWidget, name);
    auto* layout = new QVBoxLayout(widget);
    for (QGroupBox* group : groups) {
        layout->addWidget(group);
    }
    layout->addStretch();
    return widget;
}

// Selects the item holding `value` (letter case aside, as the settings file reads it; empty
// or blank: the item of `fallback`, which the program then uses). A value the list does not
// know is added as it is. Either way OK hands back the value as it was read unless the person
// picked another item, so that an untouched choice counts as unchanged and is not written.
void selectValue(QComboBox* box, const QString& value, const QString& fallback = QString()) {
    // Example: the value " explicit " for the security box trims to "explicit", which matches the
    // item data "Explicit" at index 1. That item's data then becomes " explicit " as read, so
    // readBack returns it unchanged. A blank value looks up the fallback item instead but still
    // stores the blank.
    const QString wanted = value.trimmed().isEmpty() ? fallback : value.trimmed();
    for (int i = 0; i < box->count(); ++i) {
        if (box->itemData(i).toString().compare(wanted, Qt::CaseInsensitive) == 0) {
            box->setItemData(i, value);
            box->setCurrentIndex(i);
            return;
        }
    }
    // An unknown value, such as "SCP", becomes a new last item whose caption and data are both
    // that value, so it is shown and survives a save unchanged.
    box->addItem(value, value);
    box->setCurrentIndex(box->count() - 1);
}

// Each pair is a translated caption and the fixed value stored as item data; readBack reports the
// data.
void addChoices(QComboBox* box, std::initializer_list<std::pair<QString, const char*>> items) {
    for (const auto& [caption, value] : items) {
        box->addItem(caption, QString::fromLatin1(value));
    }
}

}  // namespace

frmAppSettings::frmAppSettings(bool editCancelled, std::function<void(qint32)> debugLogChanged,
                               QWidget* parent)
    : QDialog(parent), editCancelled_(editCancelled), debugLogChanged_(std::move(debugLogChanged)) {
    setObjectName(QStringLiteral("frmAppSettings"));
    setWindowTitle(tr("Application settings"));

    // Hidden until fillChoices receives a non-empty notice.
    lblNotice = named(new QLabel(this), "lblNotice");
    lblNotice->setWordWrap(true);
    lblNotice->hide();
    tabs = named(new QTabWidget(this), "tabs");
    tabs->addTab(buildConnectionPage(), tr("Co&nnection"));
    tabs->addTab(buildSendingPage(), tr("S&ending"));
    tabs->addTab(buildImagesPage(), tr("Ima&ges"));
    // Must follow the three build calls, because labels_ is complete only once every addRow has
    // run.
    lineUpLabels();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(lblNotice);
    layout->addWidget(tabs);
    layout->addLayout(buildButtons());
    txtIP->setMinimumWidth(320);
    // Connected before any fill, so filling the check boxes later runs these rules.
    connectRules();
    orderTabs();
}

void frmAppSettings::addRow(QFormLayout* form, const QString& caption, QWidget* field) {
    // The label is created in the field's group box, so it sits in the same parent as the field.
    auto* label = new QLabel(caption, field->parentWidget());
    label->setBuddy(field);
    labels_ << label;
    form->addRow(label, field);
}

void frmAppSettings::lineUpLabels() {
    // One label width for all groups, so the fields line up from group to group.
    int width = 0;
    for (const QLabel* label : labels_) {
        // Example: labels whose hints are 90 and 140 pixels wide both get a minimum width of 140.
        width = std::max(width, label->sizeHint().width());
    }
    for (QLabel* label : labels_) {
        label->setMinimumWidth(width);
    }
}

QWidget* frmAppSettings::buildConnectionPage() {
    return page("pageConnection", {buildServerGroup(), buildTransferGroup()});
}

QWidget* frmAppSettings::buildSendingPage() {
    return page("pageSending", {buildMessageGroup(), buildPackageGroup(), buildOptionsGroup()});
}

QWidget* frmAppSettings::buildImagesPage() {
    // The lambda reads txtIVPath only when it is called, not now, so the DICOM group can be built
    // before buildViewerGroup creates that field. It must not be called before that field exists.
    grpDicom = new DicomSettingsGroup([this] { return txtIVPath->text(); }, this);
    return page("pageImages", {buildViewerGroup(), buildPrivacyGroup(), grpDicom});
}

QGroupBox* frmAppSettings::buildServerGroup() {
    auto* group = new QGroupBox(tr("FTP server"), this);
    auto* form = new QFormLayout(group);
    txtIP = named(new QLineEdit(group), "txtIP");
    addRow(form, tr("F&TP Server IP"), txtIP);
    txtPort = named(new QLineEdit(group), "txtPort");
    // Five characters is the length of 65535, the largest port; acceptablePort still checks the
    // value itself.
    txtPort->setMaxLength(5);
    addRow(form, tr("FTP Ser&ver port"), txtPort);
    txtUpDir = named(new QLineEdit(group), "txtUpDir");
    addRow(form, tr("&Upload directory"), txtUpDir);
    txtID = named(new QLineEdit(group), "txtID");
    addRow(form, tr("User I&D"), txtID);
    txtLoginName = named(new QLineEdit(group), "txtLoginName");
    txtLoginName->setPlaceholderText(tr("empty: the User ID"));
    addRow(form, tr("Login name"), txtLoginName);
    txtPass = named(new QLineEdit(group), "txtPass");
    txtPass->setEchoMode(QLineEdit::Password);
    addRow(form, tr("Pass&word"), txtPass);
    txtKeyFile = named(new QLineEdit(group), "txtKeyFile");
    txtKeyFile->setPlaceholderText(tr("empty: the password, or an SSH agent"));
    addRow(form, tr("SSH key file"), txtKeyFile);
    return group;
}

QGroupBox* frmAppSettings::buildTransferGroup() {
    auto* group = new QGroupBox(tr("Transfer"), this);
    auto* form = new QFormLayout(group);
    cboProtocol = named(new QComboBox(group), "cboProtocol");
    addChoices(cboProtocol, {{tr("FTP"), "FTP"}, {tr("SFTP (over SSH)"), "SFTP"}});
    addRow(form, tr("Protocol"), cboProtocol);
    cboSecurity = named(new QComboBox(group), "cboSecurity");
    cboSecurity->addItem(tr("None (plain FTP)"), QStringLiteral("None"));
    cboSecurity->addItem(tr("Explicit TLS"), QStringLiteral("Explicit"));
    cboSecurity->addItem(tr("Explicit TLS, trust on first use"),
                         QStringLiteral("ExplicitTrustOnFirstUse"));
    addRow(form, tr("&Security"), cboSecurity);
    spnRetries = named(new QSpinBox(group), "spnRetries");
    // 99 is only the default ceiling; fillChoices raises it when a stored count is larger.
    spnRetries->setRange(0, 99);
    addRow(form, tr("Transfer &retries"), spnRetries);
    return group;
}

QGroupBox* frmAppSettings::buildMessageGroup() {
    auto* group = new QGroupBox(tr("Download message"), this);
    auto* form = new QFormLayout(group);
    txtDownPath = named(new QLineEdit(group), "txtDownPath");
    addRow(form, tr("Download pat&h"), txtDownPath);
    txtDefSubj = named(new QLineEdit(group), "txtDefSubj");
    addRow(form, tr("Default su&bject"), txtDefSubj);
    return group;
}

QGroupBox* frmAppSettings::buildPackageGroup() {
    auto* group = new QGroupBox(tr("Package"), this);
    auto* form = new QFormLayout(group);
    cboCipher = named(new QComboBox(group), "cboCipher");
    addChoices(cboCipher, {{tr("ZipCrypto (opens everywhere)"), "ZipCrypto"},
                           {tr("AES-256 (stronger; needs 7-Zip or a recent unzip)"), "AES256"}});
    addRow(form, tr("Package cipher"), cboCipher);
    return group;
}

QGroupBox* frmAppSettings::buildOptionsGroup() {
    auto* group = new QGroupBox(tr("Options"), this);
    auto* grid = new QGridLayout(group);
    // Created row by row, left to right: the order Tab walks them in.
    chkCAE = named(new QCheckBox(tr("Include CAE f&ile"), group), "chkCAE");
    chkInfo = named(new QCheckBox(tr("Show download in&fo"), group), "chkInfo");
    chkPassZip = named(new QCheckBox(tr("Password protect &zip files"), group), "chkPassZip");
    chkAutoMail = named(new QCheckBox(tr("Auto open &mail client"), group), "chkAutoMail");
    chkAutoPass = named(new QCheckBox(tr("Use common p&assword"), group), "chkAutoPass");
    chkShowAddress = named(new QCheckBox(tr("Show address boo&k"), group), "chkShowAddress");
    chkDebug = named(new QCheckBox(tr("Write debug &log"), group), "chkDebug");
    const QList<QCheckBox*> boxes{chkCAE,      chkInfo,        chkPassZip, chkAutoMail,
                                  chkAutoPass, chkShowAddress, chkDebug};
    for (int i = 0; i < boxes.size(); ++i) {
        // Two columns: box i goes to row i / 2, column i % 2. So chkAutoPass (i = 4) lands in row
        // 2, column 0, and chkDebug (i = 6) sits alone in row 3.
        grid->addWidget(boxes.at(i), i / 2, i % 2);
    }
    return group;
}

QGroupBox* frmAppSettings::buildViewerGroup() {
    auto* group = new QGroupBox(tr("Image viewer"), this);
    auto* form = new QFormLayout(group);
    txtIVPath = named(new QLineEdit(group), "txtIVPath");
    addRow(form, tr("Corvama&x path"), txtIVPath);
    return group;
}

QGroupBox* frmAppSettings::buildPrivacyGroup() {
    auto* group = new QGroupBox(tr("Anonymization"), this);
    auto* form = new QFormLayout(group);
    chkAnonymize = named(new QCheckBox(tr("Anon&ymize images"), group), "chkAnonymize");
    // A row without a label spans the form's width; the check box carries its own caption and
    // stays out of labels_.
    form->addRow(chkAnonymize);
    cboProfile = named(new QComboBox(group), "cboProfile");
    cboProfile->addItem(tr("Standard"), QString());
    cboProfile->addItem(tr("Basic (DICOM confidentiality profile)"), QStringLiteral("Basic"));
    addRow(form, tr("De-identification &profile"), cboProfile);
    txtProfileOptions = named(new QLineEdit(group), "txtProfileOptions");
    txtProfileOptions->setPlaceholderText(tr("for example RetainLongitudinalFullDates"));
    txtProfileOptions->setToolTip(
        tr("Options of the Basic profile by name, separated by commas; empty: none."));
    addRow(form, tr("Profile options"), txtProfileOptions);
    cboBurnedIn = named(new QComboBox(group), "cboBurnedIn");
    addChoices(cboBurnedIn, {{tr("Refuse (ask before sending)"), "Refuse"},
                             {tr("Clean (black out by rule)"), "Clean"},
                             {tr("Send as they are"), "Send"}});
    cboBurnedIn->setToolTip(tr("Images whose pixels may show the patient's name or ID."));
    addRow(form, tr("Burned-in annotation"), cboBurnedIn);
    chkCompress =
        named(new QCheckBox(tr("Compress images (lossless JPEG-LS)"), group), "chkCompress");
    chkCompress->setToolTip(
        tr("Smaller packages with the same pixel values; the receiving station needs a viewer "
           "that takes JPEG-LS or decompresses the images for it."));
    form->addRow(chkCompress);
    return group;
}

QLayout* frmAppSettings::buildButtons() {
    cmdOK = named(new QPushButton(tr("&Ok"), this), "cmdOK");
    cmdOK->setDefault(true);
    cmdCanlel = named(new QPushButton(tr("&Cancel"), this), "cmdCanlel");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCanlel);
    return buttons;
}

void frmAppSettings::connectRules() {
    // Together with the next rule this keeps the pair consistent in both directions, so a common
    // password never stays ticked without protection.
    connect(chkAutoPass, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            chkPassZip->setChecked(true);
        }
    });
    connect(chkPassZip, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) {
            chkAutoPass->setChecked(false);
        }
    });
    // toggled fires only when the state changes, so the callback hears of each switch at once,
    // before OK or Cancel, and also when fill changes the box.
    connect(chkDebug, &QCheckBox::toggled, this, [this](bool on) {
        if (debugLogChanged_) {
            debugLogChanged_(on ? 1 : 0);
        }
    });
    // textEdited fires for typing but not for setText, so the red mark from a refused port clears
    // as soon as the person edits the field.
    connect(txtPort, &QLineEdit::textEdited, this, [this] { markPort(false); });
    connect(cmdOK, &QPushButton::clicked, this, &frmAppSettings::cmdOK_Click);
    connect(cmdCanlel, &QPushButton::clicked, this, &frmAppSettings::cmdCanlel_Click);
}

void frmAppSettings::orderTabs() {
    // The DICOM group is made first (the viewer group asks it nothing, it asks the viewer
    // folder), so without its place here Tab would visit it before the groups above it.
    QList<QWidget*> chain{tabs,         txtIP,       txtPort,      txtUpDir,    txtID,
                          txtLoginName, txtPass,     txtKeyFile,   cboProtocol, cboSecurity,
                          spnRetries,   txtDownPath, txtDefSubj,   cboCipher,   chkCAE,
                          chkInfo,      chkPassZip,  chkAutoMail,  chkAutoPass, chkShowAddress,
                          chkDebug,     txtIVPath,   chkAnonymize, cboProfile,  txtProfileOptions,
                          cboBurnedIn,  chkCompress};
    // The DICOM group supplies its own chain, placed after the images page's fields and before the
    // buttons.
    chain << grpDicom->tabChain() << cmdOK << cmdCanlel;
    // Each neighbouring pair becomes one Tab step, so Tab follows the list from the tab bar to
    // Cancel.
    for (qsizetype i = 1; i < chain.size(); ++i) {
        setTabOrder(chain.at(i - 1), chain.at(i));
    }
}

void frmAppSettings::fill(const SettingsForm& form) {
    // The order matters: each check box runs its rule as it is filled.
    txtIP->setText(form.ftpAddress);
    // 0 stands for the standard port; shown as what it means.
    txtPort->setText(QString::number(form.ftpPort == 0 ? 21 : form.ftpPort));
    txtDownPath->setText(form.downloadAddress);
    txtDefSubj->setText(form.defaultSubject);
    txtIVPath->setText(form.viewerFolder);
    txtUpDir->setText(form.uploadDirectory);
    chkAutoMail->setChecked(form.autoMail);
    chkCAE->setChecked(form.includeCae);
    chkInfo->setChecked(form.showDownloadInfo);
    chkShowAddress->setChecked(form.showAddressBook);
    // Example: protectZip 0 with commonPassword 1. Unticking protection first changes nothing
    // further; ticking the common password next ticks protection again, so both end ticked. Filled
    // the other way round, both would end unticked.
    chkPassZip->setChecked(form.protectZip != 0);
    txtID->setText(form.userId);
    chkAutoPass->setChecked(form.commonPassword != 0);
    txtPass->setText(form.password);
    txtLoginName->setText(form.loginName);
    txtKeyFile->setText(form.sshKeyFile);
    txtProfileOptions->setText(form.deidentificationOptions);
    // Because the box starts unticked, filling a non-zero value notifies debugLogChanged_ with 1,
    // while filling 0 makes no call.
    chkDebug->setChecked(form.debugLog != 0);
    chkAnonymize->setChecked(form.anonymize);
    chkCompress->setChecked(form.compressImages);
    fillChoices(form);
    // The DICOM group fills its own controls from form.dicom.
    grpDicom->fill(form.dicom);
    // Locks come last, after every value is in place.
    showLocked(form.lockingFiles);
}

void frmAppSettings::fillChoices(const SettingsForm& form) {
    selectValue(cboSecurity, form.ftpSecurity, QStringLiteral("None"));
    selectValue(cboProtocol, form.transferProtocol, QStringLiteral("FTP"));
    selectValue(cboCipher, form.packageCipher, QStringLiteral("ZipCrypto"));
    selectValue(cboBurnedIn, form.burnedInAnnotation, QStringLiteral("Refuse"));
    // Example: a stored 150 widens the range to 0..150, so setValue keeps 150 instead of clamping
    // it to 99. A stored 20 leaves the range at 0..99.
    spnRetries->setRange(0, std::max(99, form.transferRetries));
    spnRetries->setValue(form.transferRetries);
    selectValue(cboProfile, form.deidentificationProfile);
    lblNotice->setText(form.notice);
    lblNotice->setVisible(!form.notice.isEmpty());
}

void frmAppSettings::showLocked(const QMap<QString, QString>& lockingFiles) {
    // Pairs each settings key with the control that shows its value; this table and lockingFiles
    // go to greyLockedControls together.
    const KeyControl fields[] = {
        {"FTPAddress", txtIP},
        {"FTPort", txtPort},
        {"WWWForDownload", txtDownPath},
        {"Subject", txtDefSubj},
        {"Database Path", txtIVPath},
        {"FTPUploadDir", txtUpDir},
        {"AutoMail", chkAutoMail},
        {"MakeCAEFiles", chkCAE},
        {"ShowDownloadInfo", chkInfo},
        {"ShowAddressBook", chkShowAddress},
        {"GeneratePass", chkPassZip},
        {"AutoPass", chkAutoPass},
        {"Debug", chkDebug},
        {"Not anonymize", chkAnonymize},
        {"CompressImages", chkCompress},
        {"FTPSecurity", cboSecurity},
        {"TransferRetries", spnRetries},
        {"DeidentificationProfile", cboProfile},
        {"DeidentificationOptions", txtProfileOptions},
        {"BurnedInAnnotation", cboBurnedIn},
        {"TransferProtocol", cboProtocol},
        {"LoginName", txtLoginName},
        {"SSHKeyFile", txtKeyFile},
        {"PackageCipher", cboCipher},
    };
    greyLockedControls(lockingFiles, fields);
    // The DICOM group handles the keys of its own controls.
    grpDicom->showLocked(lockingFiles);
}

SettingsForm frmAppSettings::readBack() const {
    SettingsForm form;
    form.ftpAddress = txtIP->text();
    // The port comes from acceptedPort_, set by cmdOK_Click, not from the field text; until an OK
    // is accepted it is 0.
    form.ftpPort = acceptedPort_;
    form.downloadAddress = txtDownPath->text();
    form.defaultSubject = txtDefSubj->text();
    form.viewerFolder = txtIVPath->text();
    form.uploadDirectory = txtUpDir->text();
    form.autoMail = chkAutoMail->isChecked();
    form.includeCae = chkCAE->isChecked();
    form.showDownloadInfo = chkInfo->isChecked();
    form.protectZip = chkPassZip->isChecked() ? 1 : 0;
    form.userId = txtID->text();
    form.commonPassword = chkAutoPass->isChecked() ? 1 : 0;
    form.password = txtPass->text();
    form.debugLog = chkDebug->isChecked() ? 1 : 0;
    form.showAddressBook = chkShowAddress->isChecked();
    form.compressImages = chkCompress->isChecked();
    form.anonymize = chkAnonymize->isChecked();
    // Combo boxes report their item data, not their captions, so translation never reaches the
    // stored value.
    form.ftpSecurity = cboSecurity->currentData().toString();
    form.transferRetries = spnRetries->value();
    form.deidentificationProfile = cboProfile->currentData().toString();
    form.deidentificationOptions = txtProfileOptions->text();
    form.burnedInAnnotation = cboBurnedIn->currentData().toString();
    form.transferProtocol = cboProtocol->currentData().toString();
    form.loginName = txtLoginName->text();
    form.sshKeyFile = txtKeyFile->text();
    form.packageCipher = cboCipher->currentData().toString();
    form.dicom = grpDicom->readBack();
    return form;
}

void frmAppSettings::markPort(bool wrong) {
    // A red field: the person sees at once which entry the message was about.
    txtPort->setStyleSheet(wrong ? QStringLiteral("QLineEdit { background: #ffd6d6; }")
                                 : QString());
    txtPort->setProperty("invalid", wrong);
}

std::optional<quint16> frmAppSettings::acceptablePort() {
    const QString text = txtPort->text().trimmed();
    // Empty text starts as false, and any character outside 0 to 9 makes it false for good, so
    // signs, inner spaces and letters are all refused.
    bool digitsOnly = !text.isEmpty();
    for (const QChar c : text) {
        digitsOnly = digitsOnly && c >= u'0' && c <= u'9';
    }
    // Examples: "0021" gives 21 and passes. "0" and "70000" fail the range. A digit string too
    // long for int makes toInt return 0, which fails the range too.
    const int value = digitsOnly ? text.toInt() : 0;
    if (digitsOnly && value >= 1 && value <= 65535) {
        return quint16(value);
    }
    markPort(true);
    // Switches to the first tab, the connection page, so the marked field is visible behind the
    // message.
    tabs->setCurrentWidget(tabs->widget(0));
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgramTitle),
                    tr("The FTP Server port \"%1\" is not a port. Enter a whole number from 1 to "
                       "65535 (FTP servers usually listen on 21).")
                        .arg(txtPort->text()),
                    QMessageBox::Ok, this);
    box.exec();
    txtPort->setFocus();
    txtPort->selectAll();
    return std::nullopt;
}

void frmAppSettings::cmdOK_Click() {
    // Nothing is handed back, so nothing is saved, until the port is one.
    const std::optional<quint16> port = acceptablePort();
    if (!port) {
        return;
    }
    // Stored before accept, so readBack after the dialog closes has the port.
    acceptedPort_ = *port;
    editCancelled_ = false;
    accept();
}

void frmAppSettings::cmdCanlel_Click() {
    // Only the two buttons set editCancelled_. Esc and the title-bar close reject without touching
    // it, so it keeps its earlier value.
    editCancelled_ = true;
    reject();
}

}  // namespace quillbox
