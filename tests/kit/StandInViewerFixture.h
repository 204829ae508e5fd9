#pragma once

#include <QString>
#include <QStringList>

namespace quillbox::test {

// A port on 127.0.0.1 that the OS just handed out and that nothing listens on.
quint16 freeLoopbackPort();

// A viewer folder made by the stand-in viewer (tools/quillbox-viewer-standin) in `folder`,
// listening (once its "Viewer.exe" runs) on a port the OS assigned. Its receiver is stopped
// by the process id it recorded when the fixture goes out of scope.
class StandInViewerFixture {
  public:
    struct Options {
        QString aeTitle = QStringLiteral("VIEWERAE");
        bool refuse = false;      // the receiver refuses every association
        int responseDelayMs = 0;  // the receiver waits this long before each C-STORE answer
    };

    explicit StandInViewerFixture(const QString& folder);
    StandInViewerFixture(const QString& folder, const Options& options);
    ~StandInViewerFixture();
    StandInViewerFixture(const StandInViewerFixture&) = delete;
    StandInViewerFixture& operator=(const StandInViewerFixture&) = delete;

    bool isReady() const { return ready_; }
    const QString& folder() const { return folder_; }
    quint16 port() const { return port_; }
    const QString& aeTitle() const { return aeTitle_; }

    // Starts "Viewer.exe" ourselves and waits until its log says it listens (for tests that
    // need a running viewer before the session starts one). Nothing connects to find out, so
    // the viewer's log holds no connection it had to turn down.
    bool start();
    // Stops the receiver if it runs; safe to call twice.
    void stop();

    // The images the viewer filed, as absolute paths, sorted.
    QStringList receivedImages() const;
    // The receiver's own log.
    QString logText() const;
    // The lines of that log that tell of an error ("E: ..." or "F: ...").
    QStringList logErrors() const;

  private:
    QString folder_;
    QString aeTitle_;
    quint16 port_ = 0;
    bool ready_ = false;
};

// The stand-in viewer program of the build.
QString standInViewerProgram();

}  // namespace quillbox::test
