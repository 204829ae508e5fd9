#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/SessionContext.h"
#include "viewer/DicomDestination.h"

namespace quillbox {

// A file of the run that was looked at as an image and not sent, and why.
struct SkippedImage {
    QString path;
    QString reason;  // "not a regular file", "not a DICOM file", "not found"

    friend bool operator==(const SkippedImage&, const SkippedImage&) = default;
};

// How a run of sending images to the viewer ended, for the front ends' reports. Every field
// has its final value when the run has returned.
struct ViewerSendReport {
    // A destination is configured: a DICOM node in [DICOM], or a viewer folder with its
    // program (or a ViewerCommand in its place).
    bool viewerFound = false;
    // Where the images went, "AE@host:port"; empty until that is known.
    QString destination;
    // Why "Viewer.exe" could not be started (also in the error log); empty when it started
    // or the run never got that far. The images still go to a viewer that already listens.
    QString startFailure;
    QStringList images;  // the DICOM files of the run, in sending order: the images expected
    QStringList sent;    // files the viewer accepted (success or warning status), in order
    QList<SkippedImage> skipped;  // "*.dcm" names that were not sent, in the order met
    // Images the receiver did not store (refused, unreadable, in no syntax it takes), with
    // why; the run went on with the next image.
    QList<SkippedImage> failed;
    // Why the run ended before its end (the error-log text, or "Cancelled"); empty when it
    // ran through.
    QString failure;

    // True only when the viewer was started and accepted every image of the run, there was
    // at least one, and nothing named as an image was left out.
    bool completed() const {
        return viewerFound && startFailure.isEmpty() && failure.isEmpty() && !images.isEmpty() &&
               sent.size() == images.size() && skipped.isEmpty() && failed.isEmpty();
    }
};

// Sends every "*.dcm" file found at any depth of `folders` to the DICOM destination, over one
// association for the whole run: the node of [DICOM] when DestinationHost is set, else the
// local viewer's receiver on 127.0.0.1 (after starting "Viewer.exe" or ViewerCommand). Only regular
// files are opened, and only those that begin like a DICOM file are sent; the rest are listed in
// `skipped`. The outcome also shows in the trace, the error log (procedure "SendToViewer") and
// the SendProgress(k, F) raised after each file looked at (k: the file's folder, F: the
// number of folders). An image the receiver does not store is listed in `failed` and the run
// goes on; a fault of the association ends it.
ViewerSendReport sendImagesToViewer(SessionContext context, const QStringList& folders);

// As sendImagesToViewer for exactly the given files (those named "*.dcm" are sent); the
// progress is SendProgress(i, n) after the i-th of the n files. A file that is missing is
// skipped as "not found".
ViewerSendReport sendFilesToViewer(SessionContext context, const QStringList& files);

// sendImagesToViewer as the session's operation: always 0.
qint32 SendToViewer(SessionContext context, const QStringList& folders);

// The [DICOM] destination of the settings, checked: throws SessionFailure with the reason
// when a value cannot be used.
DicomDestination configuredDestination(const SessionSettings& settings);

}  // namespace quillbox
