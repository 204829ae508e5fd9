/*
 * Greys out settings controls whose key a site file locks, and names that file in a tooltip. Each
 * control's key is compared with every locked key, ignoring case, and the first match supplies the
 * file.
 */
#include "ui/SiteLocks.h"

#include <QCoreApplication>
#include <QDir>
#include <QWidget>

namespace quillbox {

QString lockedToolTip(const QString& siteFile) {
    return QCoreApplication::translate("SiteLocks",
                                       "Set for every station by the administrator in %1")
        .arg(QDir::toNativeSeparators(siteFile));
}

void greyLockedControls(const QMap<QString, QString>& lockingFiles,
                        std::span<const KeyControl> controls) {
    for (const auto& [key, control] : controls) {
        for (auto locked = lockingFiles.cbegin(); locked != lockingFiles.cend(); ++locked) {
            // Compared case-insensitively, because looking the key up in the QMap would be
            // case-sensitive.
            if (locked.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                control->setEnabled(false);
                control->setToolTip(lockedToolTip(locked.value()));
                break;
            }
        }
    }
}

}  // namespace quillbox
