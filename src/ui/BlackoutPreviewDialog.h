#pragma once

#include <QDialog>
#include <QImage>
#include <vector>

#include "core/UserInteraction.h"

namespace quillbox {

// Shows each layout whose burned-in text is blacked out in the package being built: one copy
// of it with its boxes outlined, the rule and how many images share it. "Send" lets the
// package be built; "Cancel" (the default, and Esc) stops it before anything is sent.
class BlackoutPreviewDialog : public QDialog {
    Q_OBJECT
  public:
    explicit BlackoutPreviewDialog(const std::vector<BlackoutPreview>& layouts,
                                   QWidget* parent = nullptr);

    // The picture shown for one layout: the copy's first frame with the boxes outlined; a
    // grey field of the layout's shape when the copy cannot be shown.
    static QImage picture(const BlackoutPreview& layout, int maxSide);
};

}  // namespace quillbox
