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
};

// Reads a zip's central directory and every local header it points to. The layout is sound
// when each entry stands on bytes of its own (entries that share their data let a few
// kilobytes unpack to gigabytes), before the central directory, under a local header that
// names the same file with the same method. Only the headers are read, never the data; an
// archive that cannot be opened has no problem here (the reader says why it cannot open it).
ZipLayout readZipLayout(const QString& path);

}  // namespace quillbox::archive_detail
