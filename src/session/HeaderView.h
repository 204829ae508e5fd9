#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "upload/HeaderComparison.h"

namespace quillbox {

class clsMain;

// An image's attributes before and after anonymization under the station's current profile
// and options. The copy they were read from lives in a private folder (owner only) under the
// program's Temp folder for as long as this object does: patient data never outlives the view.
class HeaderView {
  public:
    const QString& source() const { return source_; }
    const std::vector<HeaderRow>& rows() const { return rows_; }
    // The folder the copy was written into; gone once this object is.
    QString copyFolder() const { return folder_->path(); }

  private:
    friend std::unique_ptr<HeaderView> openHeaderView(clsMain& session, const QString& source);
    QString source_;
    std::vector<HeaderRow> rows_;
    std::unique_ptr<QTemporaryDir> folder_;
};

// Makes the copy of `source` with the anonymizer a package uses and compares it with the
// source, on a worker thread while the window goes on answering. Null after a failure or a
// refusal (a structured report, burned-in text), which is logged under "HeaderView" and shown
// to the person with its reason; no copy is left behind then either.
std::unique_ptr<HeaderView> openHeaderView(clsMain& session, const QString& source);

}  // namespace quillbox
