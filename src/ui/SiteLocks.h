#pragma once

#include <QMap>
#include <QString>
#include <span>
#include <utility>

class QWidget;

namespace quillbox {

// A control and the settings key whose value it changes.
using KeyControl = std::pair<const char*, QWidget*>;

// Greys each control whose key `lockingFiles` holds (locked key, case as in the table -> the
// site file that locks it), with a tooltip naming that file, so that the person sees both
// that the value is not theirs to change and where it is decided. Other controls are left
// as they are.
void greyLockedControls(const QMap<QString, QString>& lockingFiles,
                        std::span<const KeyControl> controls);

// The tooltip of a control locked by `siteFile`.
QString lockedToolTip(const QString& siteFile);

}  // namespace quillbox
