#include "ui/frmAppSettings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"

namespace quillbox {
namespace {

template <class Widget>
Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace

frmAppSettings::frmAppSettings(bool editCancelled, std::function<void(qint32)> debugLogChanged,
                               QWidget* parent)
    : QDialog(parent), editCancelled_(editCancelled), debugLogChanged_(std::move(debugLogChanged)) {
    setObjectName(QStringLiteral("frmAppSettings"));
    setWindowTitle(QStringLiteral("Application settings"));

    chkAnonymize = named(new QCheckBox(QStringLiteral("Anonymize images"), this), "chkAnonymize");
    chkShowAddress =
        named(new QCheckBox(QStringLiteral("Show address book"), this), "chkShowAddress");
    chkDebug = named(new QCheckBox(QStringLiteral("Write debug log"), this), "chkDebug");
    txtPass = named(new QLineEdit(this), "txtPass");
    txtPass->setEchoMode(QLineEdit::Password);
    chkAutoPass = named(new QCheckBox(QStringLiteral("Use common password"), this), "chkAutoPass");
    txtID = named(new QLineEdit(this), "txtID");
    txtDefSubj = named(new QLineEdit(this), "txtDefSubj");
    txtDownPath = named(new QLineEdit(this), "txtDownPath");
    chkInfo = named(new QCheckBox(QStringLiteral("Show download info"), this), "chkInfo");
    chkAutoMail =
        named(new QCheckBox(QStringLiteral("Auto open mail client"), this), "chkAutoMail");
    chkPassZip =
        named(new QCheckBox(QStringLiteral("Password protect zip files"), this), "chkPassZip");
    chkCAE = named(new QCheckBox(QStringLiteral("Include CAE file"), this), "chkCAE");
    chkCompress = named(new QCheckBox(QStringLiteral("Compress images (lossless JPEG-LS)"), this),
                        "chkCompress");
    chkCompress->setToolTip(
        QStringLiteral("Smaller packages with the same pixel values; the receiving station needs "
                       "a viewer that takes JPEG-LS or decompresses the images for it."));
    txtIVPath = named(new QLineEdit(this), "txtIVPath");
    txtUpDir = named(new QLineEdit(this), "txtUpDir");
    txtPort = named(new QLineEdit(this), "txtPort");
    txtIP = named(new QLineEdit(this), "txtIP");
    cmdCanlel = named(new QPushButton(QStringLiteral("&Cancel"), this), "cmdCanlel");
    cmdOK = named(new QPushButton(QStringLiteral("&Ok"), this), "cmdOK");
    cmdOK->setDefault(true);

    // One label width for all groups, so the fields line up from group to group.
    QList<QLabel*> labels;
    const auto row = [&](QFormLayout* form, const char* caption, QLineEdit* field) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(field);
        labels << label;
        form->addRow(label, field);
    };
    auto* server = new QGroupBox(QStringLiteral("FTP server"), this);
    auto* serverForm = new QFormLayout(server);
    row(serverForm, "FTP Server IP", txtIP);
    row(serverForm, "FTP Server port", txtPort);
    row(serverForm, "Upload directory", txtUpDir);
    row(serverForm, "User ID", txtID);
    row(serverForm, "Password", txtPass);

    auto* message = new QGroupBox(QStringLiteral("Download message"), this);
    auto* messageForm = new QFormLayout(message);
    row(messageForm, "Download path", txtDownPath);
    row(messageForm, "Default subject", txtDefSubj);

    auto* viewer = new QGroupBox(QStringLiteral("Image viewer"), this);
    auto* viewerForm = new QFormLayout(viewer);
    row(viewerForm, "Corvamax path", txtIVPath);

    int labelWidth = 0;
    for (const QLabel* label : labels) {
        labelWidth = std::max(labelWidth, label->sizeHint().width());
    }
    for (QLabel* label : labels) {
        label->setMinimumWidth(labelWidth);
    }

    auto* options = new QGroupBox(QStringLiteral("Options"), this);
    auto* optionGrid = new QGridLayout(options);
    optionGrid->addWidget(chkAnonymize, 0, 0);
    optionGrid->addWidget(chkCAE, 1, 0);
    optionGrid->addWidget(chkPassZip, 2, 0);
    optionGrid->addWidget(chkAutoPass, 3, 0);
    optionGrid->addWidget(chkInfo, 0, 1);
    optionGrid->addWidget(chkAutoMail, 1, 1);
    optionGrid->addWidget(chkShowAddress, 2, 1);
    optionGrid->addWidget(chkDebug, 3, 1);
    optionGrid->addWidget(chkCompress, 4, 0, 1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(server);
    layout->addWidget(message);
    layout->addWidget(viewer);
    layout->addWidget(options);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCanlel);
    layout->addLayout(buttons);
    txtIP->setMinimumWidth(320);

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
    connect(chkDebug, &QCheckBox::toggled, this, [this](bool on) {
        if (debugLogChanged_) {
            debugLogChanged_(on ? 1 : 0);
        }
    });
    connect(cmdOK, &QPushButton::clicked, this, &frmAppSettings::cmdOK_Click);
    connect(cmdCanlel, &QPushButton::clicked, this, &frmAppSettings::cmdCanlel_Click);
}

void frmAppSettings::fill(const SettingsForm& form) {
    // The order matters: each check box runs its rule as it is filled.
    txtIP->setText(form.ftpAddress);
    txtPort->setText(QString::number(form.ftpPort));
    txtDownPath->setText(form.downloadAddress);
    txtDefSubj->setText(form.defaultSubject);
    txtIVPath->setText(form.viewerFolder);
    txtUpDir->setText(form.uploadDirectory);
    chkAutoMail->setChecked(form.autoMail);
    chkCAE->setChecked(form.includeCae);
    chkInfo->setChecked(form.showDownloadInfo);
    chkShowAddress->setChecked(form.showAddressBook);
    chkPassZip->setChecked(form.protectZip != 0);
    txtID->setText(form.userId);
    chkAutoPass->setChecked(form.commonPassword != 0);
    txtPass->setText(form.password);
    chkDebug->setChecked(form.debugLog != 0);
    chkAnonymize->setChecked(form.anonymize);
    chkCompress->setChecked(form.compressImages);
    showLocked(form.lockedKeys);
}

void frmAppSettings::showLocked(const QStringList& lockedKeys) {
    const std::pair<const char*, QWidget*> fields[] = {
        {"FTPAddress", txtIP},
        {"FTPort", txtPort},
        {"WWWForDownload", txtDownPath},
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
    };
    for (const auto& [key, widget] : fields) {
        if (lockedKeys.contains(QLatin1String(key), Qt::CaseInsensitive)) {
            widget->setEnabled(false);
            widget->setToolTip(QStringLiteral("Set for every station by the administrator"));
        }
    }
}

SettingsForm frmAppSettings::readBack() const {
    SettingsForm form;
    form.ftpAddress = txtIP->text();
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
    return form;
}

void frmAppSettings::cmdOK_Click() {
    // The number the text starts with, rounded half to even; no number at all is 0. A value
    // beyond 32 bits would wrap, so the dialog stays open until the person corrects it.
    if (!fitsInt32(readLeadingValue(txtPort->text()))) {
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgramTitle),
                        QStringLiteral("The FTP Server port \"") + txtPort->text() +
                            QStringLiteral("\" is too large. Enter a port from 1 to 65535 "
                                           "(0 means the standard port 21)."),
                        QMessageBox::Ok, this);
        box.exec();
        txtPort->setFocus();
        txtPort->selectAll();
        return;
    }
    acceptedPort_ = *readLeadingNumber(txtPort->text());
    editCancelled_ = false;
    accept();
}

void frmAppSettings::cmdCanlel_Click() {
    editCancelled_ = true;
    reject();
}

}  // namespace quillbox
