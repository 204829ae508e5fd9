#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

#include "kit/DicomFactory.h"
#include "kit/ServerStation.h"
#include "kit/TempHome.h"

// Readable failure output for Qt texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
    *out << '{';
    for (const QString& text : texts) {
        *out << " \"" << text.toStdString() << '"';
    }
    *out << " }";
}

namespace quillbox {
class frmTest;
struct SessionSettings;
}  // namespace quillbox

namespace quillbox::test {

// The main window over the program folder of the current TempHome, shown and activated as
// the person's first look at it.
std::unique_ptr<frmTest> openMainWindow();
// A station of its own in the same process: the window over `home`'s program folder with its
// own settings group, shown and activated.
std::unique_ptr<frmTest> openStationWindow(const TempHome& home, SessionSettings& settings);

// Writes a CT image per entry into `scratch` and files them in the stand-in viewer's
// catalogue in `viewerFolder` with the stand-in's `fill` command. Returns the images.
std::vector<WrittenImage> fillViewer(const QString& viewerFolder, const QString& scratch,
                                     const std::vector<CtImageOptions>& images);

// A small image of one patient and study.
CtImageOptions smallImage(const QString& patientName, const QString& patientId,
                          const QString& studyUid);

// Takes the URLs the desktop would open (register it with QDesktopServices::setUrlHandler
// for a scheme, slot "open").
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    QList<QUrl> opened;
  public slots:
    void open(const QUrl& url) { opened << url; }
};

// Texts written as plain literals in tests.
QStringList texts(std::initializer_list<const char*> items);

// The keys of the tree's nodes in the order of their positions (all levels).
QStringList treeKeys(const frmTest& window);

}  // namespace quillbox::test
