/*
 * Creates the one process-wide SessionSettings on first call and returns it.
 */
#include "core/SessionSettings.h"

namespace quillbox {

SessionSettings& SessionSettings::processWide() {
    static SessionSettings instance;
    return instance;
}

}  // namespace quillbox
