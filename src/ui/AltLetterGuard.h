#pragma once

#include <QObject>

class QCoreApplication;

namespace quillbox {

// Alt with a letter that no mnemonic takes reaches the focused field as a key press with that
// letter as its text, and a text field types it: a server named "127.0.0.1qxj" or a recipient
// "x" is worse than a key that does nothing. Mnemonics and shortcuts are matched before the
// key press is delivered, so swallowing what is left loses no command. AltGr (Ctrl+Alt on
// some keyboards) still types, as "@" and "\" need it.
class AltLetterGuard : public QObject {
    Q_OBJECT
  public:
    // Guards every text field of the application, once; later calls do nothing.
    static void install(QCoreApplication* application);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    using QObject::QObject;
};

}  // namespace quillbox
