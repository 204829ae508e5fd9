#pragma once

#include <QStringList>
#include <functional>

#include "core/SessionContext.h"

namespace quillbox {

// Starts the local viewer and sends every "*.dcm" file directly in `folders` to its DICOM
// receiver on 127.0.0.1, over one association for the whole run. Always returns 0: the
// outcome shows in the trace, the error log (procedure "SendToViewer") and the
// SendProgress(k, F) raised after each file looked at.
qint32 SendToViewer(SessionContext context, const QStringList& folders);

// Waits up to `timeoutMs` for 127.0.0.1:`port` to accept a TCP connection, calling `pump`
// between attempts; true as soon as it does.
bool waitForListeningPort(quint16 port, int timeoutMs, const std::function<void()>& pump);

}  // namespace quillbox
