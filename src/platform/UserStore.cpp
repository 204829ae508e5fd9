#include "platform/UserStore.h"

namespace quillbox {

std::unique_ptr<QSettings> openUserStore() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Quillbox"), QStringLiteral("Quillbox"));
}

}  // namespace quillbox
