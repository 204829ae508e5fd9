#pragma once

#include <QByteArray>
#include <QString>

namespace quillbox {

// Texts that cross a file or digest boundary are Windows-1252 bytes, so that files and
// digests made on Windows stations read the same here. Characters that Windows-1252 cannot
// hold become '?', as the Windows conversion does.
QByteArray toAnsi(const QString& text);
QString fromAnsi(const QByteArray& bytes);

}  // namespace quillbox
