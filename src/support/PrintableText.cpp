/*
 * Detects and escapes control characters. Both functions use the Qt category Other_Control;
 * printableText returns the input unchanged when nothing needs escaping, and otherwise builds a
 * copy with escapes.
 */
#include "support/PrintableText.h"

namespace quillbox {
namespace {

bool isControl(QChar c) {
    // The Other_Control category covers C0, DEL and C1 (0x00–0x1F and 0x7F–0x9F).
    return c.category() == QChar::Other_Control;
}

}  // namespace

bool hasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (isControl(c)) {
            return true;
        }
    }
    return false;
}

QString printableText(const QString& text) {
    if (!hasControlCharacter(text)) {
        return text;
    }
    QString printable;
    // The extra room allows for a few escapes before the string has to grow.
    printable.reserve(text.size() + 8);
    for (const QChar c : text) {
        if (!isControl(c)) {
            printable += c;
        } else if (c == u'\t') {
            printable += QStringLiteral("\\t");
        } else if (c == u'\n') {
            printable += QStringLiteral("\\n");
        } else if (c == u'\r') {
            printable += QStringLiteral("\\r");
        } else {
            // For example, 0x1B gives "\x1B" and 0x07 gives "\x07"; every control character is at
            // most 0x9F, so two digits always suffice.
            printable += QStringLiteral("\\x") +
                         QString::number(c.unicode(), 16).toUpper().rightJustified(2, u'0');
        }
    }
    return printable;
}

}  // namespace quillbox
