/*
 * Builds a modal recipient picker whose list holds the addresses passed in. Every way of choosing
 * an entry copies its text into the Send To field, and sendTo hands that field back. OK checks the
 * trimmed field in cmdOK_Click: a blank field is accepted, text that isMailAddress refuses brings
 * a warning and keeps the dialog open, and an address missing from the given list must first be
 * confirmed in confirmNewAddress. The dialog itself stores no address; known_ only answers whether
 * an address is new.
 */
#include "ui/frmAddressBook.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ProgramPaths.h"
#include "upload/AddressBook.h"

namespace quillbox {

frmAddressBook::frmAddressBook(const QStringList& addresses, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmAddressBook"));
    setWindowTitle(tr("Address Book"));

    lst = new QListWidget(this);
    lst->setObjectName(QStringLiteral("lst"));
    lst->addItems(addresses);
    // A copy of the given addresses that cmdOK_Click tests typed text against. The match is exact
    // and case-sensitive, so the same address in other letter case counts as new.
    known_ = addresses;
    Label1 = new QLabel(tr("Send &To:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    txtSendTo = new QLineEdit(this);
    txtSendTo->setObjectName(QStringLiteral("txtSendTo"));
    Label1->setBuddy(txtSendTo);
    cmdOK = new QPushButton(tr("&Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton(tr("&Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(lst);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(txtSendTo, 1);
    row->addWidget(cmdOK);
    row->addWidget(cmdCancel);
    layout->addLayout(row);
    resize(480, 300);

    // A click copies the clicked item. The keyboard connections below share takeCurrent, which
    // reads the list's current item rather than a signal argument, so one slot serves all three
    // signals.
    connect(lst, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { txtSendTo->setText(item->text()); });
    // The keyboard chooses as the mouse does: arrows move the current entry, Space selects
    // it, Enter activates it (and then confirms through the default button).
    connect(lst, &QListWidget::currentItemChanged, this, &frmAddressBook::takeCurrent);
    connect(lst, &QListWidget::itemSelectionChanged, this, &frmAddressBook::takeCurrent);
    connect(lst, &QListWidget::itemActivated, this, &frmAddressBook::takeCurrent);
    connect(cmdOK, &QPushButton::clicked, this, &frmAddressBook::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    setTabOrder(lst, txtSendTo);
    setTabOrder(txtSendTo, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    txtSendTo->setFocus();
}

void frmAddressBook::takeCurrent() {
    // With no current item, as in an empty list, the field keeps what was typed.
    if (const QListWidgetItem* item = lst->currentItem()) {
        txtSendTo->setText(item->text());
    }
}

void frmAddressBook::cmdOK_Click() {
    const QString address = txtSendTo->text().trimmed();
    // Empty means "send to nobody": the caller stops the send, as Cancel does.
    if (address.isEmpty()) {
        accept();
        return;
    }
    // After the warning the text stays in the field, selected, so the next keystroke replaces it.
    if (!isMailAddress(address)) {
        QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kProgramTitle),
                        tr("\"%1\" is not an e-mail address. Enter the recipient's address, "
                           "for example name@example.org.")
                            .arg(address),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("boxNotAnAddress"));
        box.exec();
        txtSendTo->setFocus();
        txtSendTo->selectAll();
        return;
    }
    // Choosing Back returns to the field with the text kept; only Yes goes on to accept.
    if (!known_.contains(address) && !confirmNewAddress(address)) {
        txtSendTo->setFocus();
        return;
    }
    accept();
}

bool frmAddressBook::confirmNewAddress(const QString& address) {
    // A typing slip kept in the book would be offered at every later send.
    QMessageBox box(
        QMessageBox::Question, QString::fromLatin1(kProgramTitle),
        tr("%1 is not in the address book yet. Add it and send the package there?").arg(address),
        QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("boxNewAddress"));
    // With No as the default, Enter alone does not add a slip to the book.
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(tr("&Add and send"));
    box.button(QMessageBox::No)->setText(tr("&Back"));
    return box.exec() == QMessageBox::Yes;
}

QString frmAddressBook::sendTo() const {
    return txtSendTo->text();
}

}  // namespace quillbox
