#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace quillbox::archive_detail {

// Where a sound zip's entries keep their stored bytes, in central directory order (the order
// of libzip's indices), or why the archive may not be unpacked.
struct ZipLayout {
    std::optional<QString> problem;
    std::vector<quint64> dataOffsets;  // of each entry's stored bytes, from the file's start
    // What libzip must read for each entry too: a package it would read otherwise is refused.
    std::vector<QByteArray> names;
    std::vector<quint64> storedSizes;
};

// Reads a zip's central directory and every local header it points to. The layout is sound
// when each entry stands on bytes of its own (entries that share their data let a few
// kilobytes unpack to gigabytes), before the central directory, under a local header that
// names the same file with the same method. A package must also read one way only: a single
// end record (another one, in a comment or in the bytes before it, may be the one another
// reader takes), closing the file, and entries, directory and records laid end to end from
// the first byte, so that no second directory finds room between them. Only the headers are
// read, never the data; an archive that cannot be opened has no problem here (the reader says
// why it cannot open it).
ZipLayout readZipLayout(const QString& path);

}  // namespace quillbox::archive_detail
