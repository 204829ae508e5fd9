#include "ui/frmAddressBook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillbox {

frmAddressBook::frmAddressBook(const QStringList& addresses, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddressBook"));
    setWindowTitle(QStringLiteral("Address Book"));

    lst = new QListWidget(this);
    lst->setObjectName(QStringLiteral("lst"));
    lst->addItems(addresses);
    Label1 = new QLabel(QStringLiteral("Send To:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtSendTo = new QLineEdit(this);
    txtSendTo->setObjectName(QStringLiteral("txtSendTo"));
    Label1->setBuddy(txtSendTo);
    cmdOK = new QPushButton(QStringLiteral("&Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(lst);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(txtSendTo, 1);
    row->addWidget(cmdOK);
    layout->addLayout(row);
    resize(420, 300);

    connect(lst, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { txtSendTo->setText(item->text()); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    txtSendTo->setFocus();
}

QString frmAddressBook::sendTo() const {
    return txtSendTo->text();
}

}  // namespace quillbox
