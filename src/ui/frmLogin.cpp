/*
 * Asks for the FTP user name and password, both prefilled from the caller's values, and whether to
 * remember the password. OK and Cancel only accept or reject the dialog; the caller then reads
 * userName, password and rememberPassword.
 */
#include "ui/frmLogin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace quillbox {

frmLogin::frmLogin(const QString& userName, const QString& password, QWidget* parent,
                   bool remembered)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(tr("FTP Login"));

    chkStorePass = new QCheckBox(tr("Remember my password"), this);
    chkStorePass->setObjectName(QStringLiteral("chkStorePass"));
    // Unticked by default, a retyped password would wipe the stored one on OK.
    chkStorePass->setChecked(remembered);
    txtUserName = new QLineEdit(userName, this);
    txtUserName->setObjectName(QStringLiteral("txtUserName"));
    cmdOK = new QPushButton(tr("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(tr("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    // Password echo mode masks the prefilled value too, so a stored password appears only as mask
    // characters.
    txtPassword = new QLineEdit(password, this);
    txtPassword->setObjectName(QStringLiteral("txtPassword"));
    txtPassword->setEchoMode(QLineEdit::Password);
    lblLabels[0] = new QLabel(tr("&User Name:"), this);
    lblLabels[0]->setObjectName(QStringLiteral("lblLabels_0"));
    lblLabels[0]->setBuddy(txtUserName);
    lblLabels[1] = new QLabel(tr("&Password:"), this);
    lblLabels[1]->setObjectName(QStringLiteral("lblLabels_1"));
    lblLabels[1]->setBuddy(txtPassword);

    // Labels sit in column 0 and fields in column 1. The check box sits under the password in
    // column 1, and the buttons span both columns of row 3, pushed right by the stretch.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(8);
    grid->addWidget(lblLabels[0], 0, 0);
    grid->addWidget(txtUserName, 0, 1);
    grid->addWidget(lblLabels[1], 1, 0);
    grid->addWidget(txtPassword, 1, 1);
    grid->addWidget(chkStorePass, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    grid->addLayout(buttons, 3, 0, 1, 2);
    // Keeps the fields at least 240 pixels wide, however short the prefilled text is.
    grid->setColumnMinimumWidth(1, 240);

    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The user name is normally filled in already: the person types the password.
    (userName.isEmpty() ? txtUserName : txtPassword)->setFocus();
}

QString frmLogin::userName() const {
    return txtUserName->text();
}

QString frmLogin::password() const {
    return txtPassword->text();
}

bool frmLogin::rememberPassword() const {
    return chkStorePass->isChecked();
}

}  // namespace quillbox
