#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace quillbox {

// "Download Info": the download message as the person reads it, with a button that puts it
// on the clipboard as shown (line breaks as the desktop writes them).
class frmMessage : public QDialog {
    Q_OBJECT
  public:
    explicit frmMessage(const QString& message, QWidget* parent = nullptr);

  private:
    QPlainTextEdit* txtMessage;
    QPushButton* cmdCopy;
    QPushButton* cmdOK;
};

}  // namespace quillbox
