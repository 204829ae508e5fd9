#pragma once

#include <QStringList>

#include "download/DownloadList.h"

namespace quillbox {

// The download side's state that outlives one operation: the list FilesToGet filled, and
// the folders the last extraction filled (or the one folder of a manual send), in the order
// they first occurred, each once. Owned by the session object.
struct DownloadState {
    DownloadList list;
    QStringList unpackedFolders;
    // FTP logins made for fetches by this session; the trace names each fetch by it.
    qint64 connectionsOpened = 0;

    void addUnpackedFolder(const QString& folder) {
        if (!unpackedFolders.contains(folder)) {
            unpackedFolders.append(folder);
        }
    }
};

}  // namespace quillbox
