/*
 * Shows a message in a read-only text box with two buttons. Copy puts the box's text on the
 * clipboard and leaves the dialog open. Ok, the default button, accepts the dialog.
 */
#include "ui/frmMessage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillbox {

frmMessage::frmMessage(const QString& message, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmMessage"));
    setWindowTitle(tr("Download Info"));

    // One line end for the editor and the clipboard; the desktop writes its own when pasted.
    QString shown = message;
    // For example, "ok\r\nnext" is shown and copied as "ok\nnext"; a lone "\r" is not touched.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtMessage = new QPlainTextEdit(shown, this);
    txtMessage->setObjectName(QStringLiteral("txtMessage"));
    txtMessage->setReadOnly(true);
    cmdCopy = new QPushButton(tr("&Copy to Clipboard"), this);
    cmdCopy->setObjectName(QStringLiteral("cmdCopy"));
    cmdOK = new QPushButton(tr("&Ok"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Enter presses Ok even while the text box has focus.
    cmdOK->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(txtMessage);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(cmdCopy);
    row->addWidget(cmdOK);
    layout->addLayout(row);
    resize(520, 240);

    connect(cmdCopy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(txtMessage->toPlainText()); });
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace quillbox
