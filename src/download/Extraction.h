#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/SessionContext.h"
#include "download/DownloadState.h"

namespace quillbox {

class clsUnzip;

// Unpacks downloaded packages in this process with the unzip reader, one package at a time,
// while the window stays responsive. No program is run, so nothing that a download could put
// on the disk is ever started, and the password never appears on a command line. Nothing is
// written outside the unpack folder, no symbolic link is created or followed there, and a
// package that does not fit on the disk is not begun.
class Extraction {
  public:
    Extraction(SessionContext context, DownloadState& state);

    // Unpacks the file of each record fetched in the last fetch run into
    // "Downloads/<folder>/Unpacked" (top-level files into "Downloads/Unpacked"), keeping the
    // package's sub-folders, and records those folders; records not fetched in that run are
    // left alone, and so is any older copy of their file. Each record keeps its outcome and the
    // files its package wrote. 1 when at least one record was unpacked and every record was
    // unpacked whole, else 0. Failures are logged under "ExtractFiles"; a full disk also
    // reaches the person in a box (the log may be on that disk) and ends the run. A cancel
    // stops the run (0) with no half-written file left; the downloaded files stay.
    qint32 ExtractFiles();
    // Unpacks the file of every record fetched in the last fetch run into `targetFolder`; no
    // events, no traces, no boxes, and neither the records nor the unpacked folders change.
    // Result as ExtractFiles.
    qint32 ExtractFilesSilent(const QString& targetFolder);

  private:
    // One run over the records fetched in the last fetch run.
    struct Pass {
        QString procedure;
        QString password;
        bool silent = false;   // no events, traces or boxes; the records stay as they are
        QString targetFolder;  // every package unpacks here; empty: each into its folder's
    };
    qint32 unpackAll(const Pass& pass);
    // Unpacks the record's package: the failure of this record, reported, or nullopt. Throws
    // SessionFailure for what ends the whole run.
    std::optional<SessionError> unpackRecord(const Pass& pass, DownloadRecord& record,
                                             qint32 number, clsUnzip& unzip);
    QString unpackFolderOf(const QStringList& parts) const;
    // Unpacks one package with `password`; the files it wrote are in unzip.lastRun() also
    // when it failed. Throws SessionFailure naming the archive and the cause.
    void unpack(clsUnzip& unzip, const QString& archive, const QString& folder,
                const QString& password);

    SessionContext context_;
    DownloadState& state_;
};

}  // namespace quillbox
