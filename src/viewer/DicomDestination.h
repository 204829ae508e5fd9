#pragma once

#include <QString>
#include <optional>

namespace quillbox {

// Where images go over DICOM: the viewer's receiver on this machine, or any node of the
// network (a PACS, Orthanc, a workstation's listener).
struct DicomDestination {
    QString host;
    quint16 port = 0;
    QString calledAeTitle;
    QString callingAeTitle = QStringLiteral("Quillbox");
    // Bounds connecting, the association's negotiation and every answer awaited.
    int timeoutSeconds = 30;

    // "AE@host:port", as messages and reports name the destination.
    QString text() const { return calledAeTitle + u'@' + host + u':' + QString::number(port); }
};

// Why `destination` cannot be used, in words; nullopt when it can. A host is a name or an
// address without blanks or control characters; an AE title has 1 to 16 characters of
// printable ASCII without backslash and not only blanks.
std::optional<QString> destinationProblem(const DicomDestination& destination);

// The same rule for one AE title; `role` names it in the text ("called AE title").
std::optional<QString> aeTitleProblem(const QString& title, const QString& role);

}  // namespace quillbox
