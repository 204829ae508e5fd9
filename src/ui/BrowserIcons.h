#pragma once

#include <QIcon>

namespace quillbox {

// The four pictures of the tree, by the index the nodes carry: 1 image, 2 study or file,
// 3 collapsed, 4 expanded. Drawn here rather than shipped as files, so they scale with the
// screen and need no resource files. Needs a running QGuiApplication.
QIcon browserIcon(int index);

inline constexpr int kImageIcon = 1;
inline constexpr int kStudyIcon = 2;
inline constexpr int kCollapsedIcon = 3;
inline constexpr int kExpandedIcon = 4;

}  // namespace quillbox
