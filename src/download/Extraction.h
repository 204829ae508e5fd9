#pragma once

#include <QString>
#include <QStringList>

#include "core/SessionContext.h"
#include "download/DownloadState.h"

namespace quillbox {

// Unpacks downloaded packages with Info-ZIP's unzip program, one run per record, waiting for
// each run while the window stays responsive.
class Extraction {
  public:
    Extraction(SessionContext context, DownloadState& state);

    // Unpacks each record's file into "Downloads/<folder>/Unpacked" (top-level files into
    // "Downloads/Unpacked") and records those folders. 1 when at least one record was unpacked
    // and every run ended with status 0 or 1 (warnings), else 0. Each record keeps its own
    // outcome; failures are logged under "ExtractFiles". A cancel stops the run (0): the
    // package being unpacked may be left half unpacked, the downloaded files stay.
    qint32 ExtractFiles();
    // Unpacks every record's file into `targetFolder`; no events, no traces, and the unpacked
    // folders are left alone. Result as ExtractFiles.
    qint32 ExtractFilesSilent(const QString& targetFolder);

    // The unzip program: the program folder's copy when there is one, else the one on PATH;
    // empty when there is none.
    QString unzipProgram() const;

  private:
    // One run; throws SessionFailure unless it ended with 0 or 1.
    void unzipInto(const QString& archive, const QString& folder, const QString& password);

    SessionContext context_;
    DownloadState& state_;
};

}  // namespace quillbox
