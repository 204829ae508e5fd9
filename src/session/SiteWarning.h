#pragma once

#include "core/SiteSettings.h"
#include "core/UserInteraction.h"

namespace quillbox {

// Tells the person at the start that a site file was not used, since the station then runs
// on its own settings rather than its administrator's (the log already holds the reason).
// Says nothing when every site file was used or none exists. Returns whether it spoke.
bool TellRefusedSiteFiles(UserInteraction& ui, const SiteSettings& site);

}  // namespace quillbox
