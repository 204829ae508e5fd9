#pragma once

#include <QString>
#include <optional>

namespace quillbox::demo {

// Values for a demo station's Quillbox.ini. Each value left empty keeps what the file holds,
// so a later start can move the station to a new server port and nothing else.
struct StationValues {
    std::optional<QString> userId;
    std::optional<QString> ftpAddress;
    std::optional<int> ftpPort;
    std::optional<QString> uploadDir;
    std::optional<QString> downloadAddress;
    std::optional<QString> viewerFolder;
    std::optional<QString> subject;
    std::optional<QString> password;  // stored scrambled, as the settings dialog stores it
    // Packages protected with the common password (so the other station opens them unasked),
    // the download message shown, the recipient picked from the address book, the debug log on.
    bool demoChoices = false;
};

// Writes the values into the settings file of the program folder `programFolder` (created
// when missing) through the program's own settings store. Returns why the password cannot be
// stored so that it reads back, in which case nothing was written; nullopt when all was
// written. Throws std::runtime_error when the file cannot be written.
std::optional<QString> writeStation(const QString& programFolder, const StationValues& values);

}  // namespace quillbox::demo
