/*
 * Checks a DICOM destination field by field and returns the first problem as text, or nullopt when
 * there is none. The host is checked first, then the port, then the called and the calling AE
 * title, so a message names one fault at a time.
 */
#include "viewer/DicomDestination.h"

#include <algorithm>

namespace quillbox {
namespace {

// DICOM allows an AE title 16 characters at most.
constexpr qsizetype kLongestAeTitle = 16;
// Longest host name DNS allows.
constexpr qsizetype kLongestHost = 253;

// The range 0x20 to 0x7e, blank included.
bool isPrintableAscii(QChar c) {
    return c.unicode() >= 0x20 && c.unicode() < 0x7f;
}

}  // namespace

std::optional<QString> aeTitleProblem(const QString& title, const QString& role) {
    // A title of blanks only counts as empty.
    if (title.trimmed().isEmpty()) {
        return role + QStringLiteral(" is empty");
    }
    if (title.size() > kLongestAeTitle) {
        return role + QStringLiteral(" \"") + title +
               QStringLiteral("\" is longer than 16 characters");
    }
    for (const QChar c : title) {
        // In DICOM a backslash separates values, so it cannot be part of a single title.
        if (!isPrintableAscii(c) || c == u'\\') {
            return role + QStringLiteral(" holds a character DICOM does not allow there");
        }
    }
    return std::nullopt;
}

std::optional<QString> destinationProblem(const DicomDestination& destination) {
    const QString& host = destination.host;
    if (host.isEmpty()) {
        return QStringLiteral("no destination host is set");
    }
    if (host.size() > kLongestHost) {
        return QStringLiteral("the destination host name is too long");
    }
    // A leading '-' could pass for an option to whatever resolves the name later.
    const bool blankOrControl = std::any_of(
        host.begin(), host.end(), [](QChar c) { return !isPrintableAscii(c) || c == u' '; });
    if (blankOrControl) {
        return QStringLiteral("the destination host holds blanks or control characters");
    }
    if (host.startsWith(u'-')) {
        return QStringLiteral("the destination host \"") + host +
               QStringLiteral("\" is no host name or address");
    }
    // Port 0 is the default of an unset destination.
    if (destination.port == 0) {
        return QStringLiteral("the destination port is not a number from 1 to 65535");
    }
    if (auto problem =
            aeTitleProblem(destination.calledAeTitle, QStringLiteral("the called AE title"))) {
        return problem;
    }
    return aeTitleProblem(destination.callingAeTitle, QStringLiteral("the calling AE title"));
}

}  // namespace quillbox
