#pragma once

class QCoreApplication;

namespace quillbox {

// Installs the translation of the program's texts for the person's language (the system
// locale: LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and Qt's own for its standard dialogs and
// buttons, where one exists; English, the language of the source, stays otherwise. Texts that
// other programs read (log lines, settings keys) are never translated.
void installTranslations(QCoreApplication& app);

}  // namespace quillbox
