#pragma once

#include <QDialog>
#include <memory>

#include "session/HeaderView.h"

class QTreeWidget;

namespace quillbox {

// An image's attributes before and after anonymization side by side, sequences folded out
// at every depth. The dialog owns the comparison: the copy it was read from is deleted when
// the dialog is.
class HeaderViewDialog : public QDialog {
    Q_OBJECT
  public:
    explicit HeaderViewDialog(std::unique_ptr<HeaderView> view, QWidget* parent = nullptr);
    ~HeaderViewDialog() override;

    // Columns of the rows' tree.
    enum Column { TagColumn, NameColumn, BeforeColumn, AfterColumn, ChangeColumn };
    QTreeWidget* rowsTree() const { return tree_; }
    const HeaderView& view() const { return *view_; }

  private:
    void fill();

    std::unique_ptr<HeaderView> view_;
    QTreeWidget* tree_ = nullptr;
};

}  // namespace quillbox
