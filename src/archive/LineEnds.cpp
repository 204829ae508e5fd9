/*
 * Converts line ends chunk by chunk, keeping the CR state across calls so a CR LF split between
 * chunks counts as one.
 */
#include "archive/LineEnds.h"

namespace quillbox::archive_detail {

void LineEndConverter::convert(const char* in, qint64 size, QByteArray& out) {
    for (qint64 i = 0; i < size; ++i) {
        const char c = in[i];
        // "a\nb" becomes "a\r\nb", while an existing "\r\n" stays.
        if (mode_ == LineEnds::ToCRLF) {
            if (c == '\n' && !lastWasCR_) {
                out.append('\r');
            }
            out.append(c);
            lastWasCR_ = (c == '\r');
            continue;
        }
        // Otherwise a CR waits for the next byte: "\r\n" becomes "\n", a lone "\r" is kept.
        if (heldCR_) {
            heldCR_ = false;
            if (c != '\n') {
                out.append('\r');
            }
        }
        if (c == '\r') {
            heldCR_ = true;
        } else {
            out.append(c);
        }
    }
}

void LineEndConverter::finish(QByteArray& out) {
    if (heldCR_) {
        out.append('\r');
        heldCR_ = false;
    }
    lastWasCR_ = false;
}

}  // namespace quillbox::archive_detail
