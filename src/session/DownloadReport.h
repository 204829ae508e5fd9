#pragma once

#include <QString>
#include <QStringList>

#include "session/ReceiveWorkflow.h"

namespace quillbox {

// What a front end tells the person after a download: one line per chosen file
// (fetched, unpacked, sent to the viewer, or the reason it was not) for the log.
QStringList downloadReportLines(const ReceiveResult& result);

// The status line after a download: "All files extracted." only when every file went
// through; otherwise the extraction's own text followed by the first thing that went wrong.
QString downloadStatusText(const ReceiveResult& result);

// Why the viewer did not take every image of a run; empty when it did.
QString viewerProblem(const ViewerSendReport& report);

}  // namespace quillbox
