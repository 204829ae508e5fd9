#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace quillbox::test {

// Waits until something accepts connections on 127.0.0.1:`port`, or `process` ended, or 30 s
// passed; true when it listens.
bool awaitListening(quint16 port, const QProcess& process);

// DCMTK's dcmqrscp as a small PACS: the files given are indexed into its storage area first
// (dcmqridx), then it serves C-FIND, C-GET and C-MOVE on a free port, each association in a child
// of its own (which ends with its association). It knows one move destination, the station, unless
// `station.aeTitle` is empty: then it refuses every move destination. It listens on all interfaces:
// run it in a private network (kit/PrivateNetwork.h). Stopped by its process id when the fixture
// goes out of scope.
class DcmqrscpFixture {
  public:
    struct Station {
        QString aeTitle;
        quint16 port = 0;
    };

    DcmqrscpFixture(const QString& folder, const QString& aeTitle, const Station& station,
                    const QStringList& files);
    ~DcmqrscpFixture();
    DcmqrscpFixture(const DcmqrscpFixture&) = delete;
    DcmqrscpFixture& operator=(const DcmqrscpFixture&) = delete;

    bool isReady() const { return ready_; }
    quint16 port() const { return port_; }
    const QString& aeTitle() const { return aeTitle_; }

  private:
    QString aeTitle_;
    quint16 port_ = 0;
    bool ready_ = false;
    QProcess process_;
};

}  // namespace quillbox::test
