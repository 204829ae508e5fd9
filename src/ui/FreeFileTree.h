#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "upload/DicomHeaders.h"

class QTreeWidgetItem;

namespace quillbox {

class ImageBrowser;

// Fills free file mode's tree: DICOM files under patient, study and series nodes made from
// their own headers (name and ID; study date and description; modality, number and
// description with the image count), every other file as a node of its own. The headers are
// read on a worker thread, the pixel data never; the tree grows in batches while `serve`
// keeps the window answering. Returns when every file is in the tree.
class FreeFileTree {
  public:
    FreeFileTree(ImageBrowser& browser, std::function<void()> serve);

    void add(const QStringList& files);

  private:
    void addBatch(const std::vector<DicomHeaderSummary>& batch);
    void addImage(const DicomHeaderSummary& image);
    QTreeWidgetItem* group(QTreeWidgetItem* parent, const QString& key, const QString& text);

    ImageBrowser& browser_;
    std::function<void()> serve_;
    QHash<QString, int> imagesInSeries_;
};

}  // namespace quillbox
