#pragma once

#include <QJsonDocument>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace quillbox::test {

// DCMTK's storescp on a free loopback port, storing into its own folder. Each association is
// served by a storescp of its own (tests/kit/storescp_inetd.py). Stopped when it goes out of
// scope.
class StoreScpFixture {
  public:
    struct Options {
        QString aeTitle = QStringLiteral("STORESCP");
        bool acceptAllSyntaxes = true;  // off: uncompressed transfer syntaxes only
    };

    StoreScpFixture(const QString& folder, const Options& options);
    ~StoreScpFixture();
    StoreScpFixture(const StoreScpFixture&) = delete;
    StoreScpFixture& operator=(const StoreScpFixture&) = delete;

    bool isReady() const { return port_ != 0; }
    quint16 port() const { return port_; }
    const QString& aeTitle() const { return aeTitle_; }
    // The files storescp wrote, sorted.
    QStringList receivedFiles() const;
    QString logText() const;

  private:
    QString folder_;
    QString aeTitle_;
    quint16 port_ = 0;
    QProcess launcher_;
};

// Orthanc (the Debian package's /usr/sbin/Orthanc) with a configuration of our own: DICOM and
// HTTP on free ports, storage in `folder`, HTTP for this machine only, the called AE title
// checked. Stopped by its process id when the fixture goes out of scope.
class OrthancFixture {
  public:
    // The one station Orthanc knows (for C-FIND, C-GET and as a C-MOVE destination).
    struct Station {
        QString aeTitle = QStringLiteral("Quillbox");
        quint16 port = 104;
    };

    OrthancFixture(const QString& folder, const QString& aeTitle);
    OrthancFixture(const QString& folder, const QString& aeTitle, const Station& station);
    ~OrthancFixture();
    OrthancFixture(const OrthancFixture&) = delete;
    OrthancFixture& operator=(const OrthancFixture&) = delete;

    bool isReady() const { return ready_; }
    quint16 dicomPort() const { return dicomPort_; }
    const QString& aeTitle() const { return aeTitle_; }
    // GET on the REST API ("/instances"); nullopt when it does not answer with JSON.
    std::optional<QJsonDocument> get(const QString& path) const;
    // Loads a DICOM file through the REST API (POST /instances); false when Orthanc did not
    // take it.
    bool upload(const QString& file) const;

  private:
    QString folder_;
    QString aeTitle_;
    quint16 dicomPort_ = 0;
    quint16 httpPort_ = 0;
    bool ready_ = false;
    QProcess process_;
};

// A port on 127.0.0.1 that takes connections and never answers: the kernel completes them,
// nobody reads. Closed when it goes out of scope.
class SilentPort {
  public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    quint16 port() const { return port_; }

  private:
    int socket_ = -1;
    quint16 port_ = 0;
};

// Runs a DCMTK tool (dcmcjpeg, dcmmkdir, ...) with `arguments` in `folder`; true when it ended
// with 0. Its output goes to the test's failure message otherwise.
bool runDicomTool(const QString& tool, const QStringList& arguments, const QString& folder = {});

}  // namespace quillbox::test
