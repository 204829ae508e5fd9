#pragma once

#include <QString>
#include <QStringList>

namespace quillbox::demo {

// Writes the demo's studies below `folder` as "<Patient ID>/<study number>/IM<n>.dcm": three
// made-up patients with two studies each, CT and MR images of 256 x 256 pixels drawn from
// shapes, 20 images in all. Every name, date and institution is invented; new UIDs are made
// on each call. Returns the files written; throws std::runtime_error when one cannot be.
QStringList writeDemoStudies(const QString& folder);

}  // namespace quillbox::demo
