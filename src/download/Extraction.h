#pragma once

#include <QString>
#include <QStringList>
#include <optional>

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
    // and every run ended with status 0 or 1 (warnings), else 0.
    qint32 ExtractFiles();
    // Unpacks every record's file into `targetFolder`; no events, no traces, and the unpacked
    // folders are left alone. Result as ExtractFiles.
    qint32 ExtractFilesSilent(const QString& targetFolder);

    // The unzip program: the program folder's copy when there is one, else the one on PATH;
    // empty when there is none.
    QString unzipProgram() const;

  private:
    // The record's path split into plain name components; an unsafe path is logged under
    // `procedure` and gives nullopt.
    std::optional<QStringList> plainParts(const DownloadRecord& record,
                                          const QString& procedure) const;
    // One run; false (and an error-log line under `procedure`) unless it ended with 0 or 1.
    bool unzipInto(const QString& archive, const QString& folder, const QString& password,
                   const QString& procedure);

    SessionContext context_;
    DownloadState& state_;
};

}  // namespace quillbox
