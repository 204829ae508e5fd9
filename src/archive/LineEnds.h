#pragma once

#include <QByteArray>

namespace quillbox::archive_detail {

enum class LineEnds { Keep, ToCRLF, ToLF };

// Converts the line ends of a byte stream that arrives in pieces. A CR at the end of one piece
// is held back until the next piece shows whether a LF follows, so the result does not depend
// on where the pieces were cut; finish() gives back what is still held.
class LineEndConverter {
  public:
    explicit LineEndConverter(LineEnds mode) : mode_(mode) {}

    void convert(const char* in, qint64 size, QByteArray& out);
    void finish(QByteArray& out);

  private:
    LineEnds mode_;
    bool lastWasCR_ = false;
    bool heldCR_ = false;
};

}  // namespace quillbox::archive_detail
