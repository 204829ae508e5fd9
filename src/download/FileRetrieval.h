#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "core/SessionContext.h"
#include "download/DownloadState.h"
#include "platform/FtpSession.h"

namespace quillbox {

// Bytes of the file being fetched so far, and its size as listed (0 when not known). Called
// about every 20 ms while a file moves.
using FetchBytes = std::function<void(qint64 received, qint64 expected)>;

// Fetches the files of the download list into "Downloads" through one session per batch
// (over SFTP one login per batch; over FTP each file still logs in on its own).
class FileRetrieval {
  public:
    FileRetrieval(SessionContext context, DownloadState& state, FetchBytes onBytes = {});

    // Fetches each record from the user's server directory into "Downloads/<path>", with the
    // trace "Getting file i of n" and SendProgress(i, n) per record. Returns the number of
    // files actually fetched; failures are logged per file and kept on their record. 0 (logged
    // under "GetFiles") when the list was never filled, and 0 when the person cancelled (the
    // file under way is dropped; files already fetched stay).
    qint32 GetFiles();
    // The same for silent operation: record paths relative to the login directory, no
    // progress events, and each file deleted from the server once it was fetched.
    qint32 GetFilesSilent();
    // Fetches one file; true when it arrived. Failures are logged under "NW". In silent
    // operation the server's file is deleted after a successful fetch only.
    bool CopyURLToFile_1(const QString& remoteFile, const QString& localFile, qint64 size);

  private:
    qint32 fetchAll(bool silent);
    // The batch's session, made at its first use.
    FtpSession& batchSession(std::optional<FtpSession>& session);
    // Fetches one file or throws; the trace closes the file's part of the session either way.
    void fetchOne(FtpSession& session, const QString& remoteFile, const QString& localFile,
                  qint64 size);

    SessionContext context_;
    DownloadState& state_;
    FetchBytes onBytes_;
};

// Downloads any URL libcurl reads (ftp, http, https) into `fileName` through a temporary
// file, raising SendProgress(bytes so far, lSize) after every 1000 bytes. Always 0; a size
// other than `lSize` shows the "not available" box, a failed transfer the server's response.
qint32 CopyURLToFile(SessionContext context, const QString& url, const QString& fileName,
                     qint32 lSize);

}  // namespace quillbox
