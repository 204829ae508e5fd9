#pragma once

#include <QString>
#include <QStringList>

namespace quillbox::test {

// A port on 127.0.0.1 that the OS just handed out and that nothing listens on.
quint16 freeLoopbackPort();

// Waits until 127.0.0.1:`port` accepts a connection, up to `timeoutMs`.
bool waitUntilListening(quint16 port, int timeoutMs = 10000);

// A viewer folder made by the stand-in viewer (tools/quillbox-viewer-standin) in `folder`,
// listening (once its "Viewer.exe" runs) on a port the OS assigned. Its receiver is stopped
// by the process id it recorded when the fixture goes out of scope.
class StandInViewerFixture {
  public:
    struct Options {
        QString aeTitle = QStringLiteral("VIEWERAE");
        bool refuse = false;  // the receiver refuses every association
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

    // Starts "Viewer.exe" ourselves and waits until it listens (for tests that need a running
    // viewer before the session starts one).
    bool start();
    // Stops the receiver if it runs; safe to call twice.
    void stop();

    // The images the viewer filed, as absolute paths, sorted.
    QStringList receivedImages() const;
    // The receiver's own log (storescp's output).
    QString logText() const;

  private:
    QString folder_;
    QString aeTitle_;
    quint16 port_ = 0;
    bool ready_ = false;
};

// The stand-in viewer program of the build.
QString standInViewerProgram();

}  // namespace quillbox::test
