#pragma once

#include <QStringList>
#include <functional>

#include "core/SessionContext.h"

namespace quillbox {

// How a run of sending images to the viewer ended, for the front ends' reports.
struct ViewerSendReport {
    bool viewerFound = false;  // a viewer folder with its program is configured
    QStringList sent;          // files the viewer accepted (success or warning status), in order
    // Why the run ended before its end (the error-log text); empty when it ran through.
    QString failure;

    bool completed() const { return viewerFound && failure.isEmpty(); }
};

// Starts the local viewer and sends every "*.dcm" file directly in `folders` to its DICOM
// receiver on 127.0.0.1, over one association for the whole run. The outcome also shows in
// the trace, the error log (procedure "SendToViewer") and the SendProgress(k, F) raised
// after each file looked at.
ViewerSendReport sendImagesToViewer(SessionContext context, const QStringList& folders);

// sendImagesToViewer as the session's operation: always 0.
qint32 SendToViewer(SessionContext context, const QStringList& folders);

// Waits up to `timeoutMs` for 127.0.0.1:`port` to accept a TCP connection, calling `pump`
// between attempts; true as soon as it does.
bool waitForListeningPort(quint16 port, int timeoutMs, const std::function<void()>& pump);

}  // namespace quillbox
