/*
 * Starts and stops the outside DICOM peers that tests talk to: storescp through a Python launcher,
 * Orthanc with a generated configuration, and a socket that never answers, plus a runner for DCMTK
 * command-line tools. Each fixture takes a free loopback port, starts its process in its
 * constructor and waits up to kStartTimeoutMs for a sign of readiness. When something fails, the
 * fixture leaves its port at 0 or ready_ false rather than throwing, so callers check isReady()
 * first. Destructors end the process through stopProcess, and Orthanc's HTTP calls block on a
 * local event loop.
 */
#include "kit/DicomReceivers.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

namespace quillbox::test {
namespace {

constexpr int kStartTimeoutMs = 30000;

// Listening on port 0 makes the kernel pick a free port, and the port is released again when
// `server` goes out of scope, so it is only free at the moment of asking. Returns 0 when listening
// fails.
quint16 unusedLoopbackPort() {
    QTcpServer server;
    return server.listen(QHostAddress::LocalHost, 0) ? server.serverPort() : 0;
}

// The process gets 10 s to exit after terminate(), then kill() and 5 s more. A process that never
// started returns at once.
void stopProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

}  // namespace

// The launcher gets the log path first and storescp's own arguments after it. The constructor
// reads the port as the first line of the launcher's standard output.
StoreScpFixture::StoreScpFixture(const QString& folder, const Options& options)
    : folder_(folder), aeTitle_(options.aeTitle) {
    QDir().mkpath(folder_ + QStringLiteral("/received"));
    QStringList arguments{QStringLiteral("--aetitle"), aeTitle_,
                          QStringLiteral("--output-directory"),
                          folder_ + QStringLiteral("/received")};
    if (options.acceptAllSyntaxes) {
        arguments << QStringLiteral("+xa");
    }
    // Only stderr is forwarded to the test's output, so stdout stays free for the port line.
    launcher_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    launcher_.start(QStringLiteral("python3"),
                    QStringList{QStringLiteral(QUILLBOX_STORESCP_LAUNCHER),
                                folder_ + QStringLiteral("/storescp.log")} +
                        arguments);
    if (!launcher_.waitForStarted(kStartTimeoutMs)) {
        return;
    }
    const QDeadlineTimer deadline(kStartTimeoutMs);
    // Polls in 100 ms steps until a whole line has arrived, the deadline passes or the launcher
    // exits.
    while (!launcher_.canReadLine() && !deadline.hasExpired() &&
           launcher_.state() == QProcess::Running) {
        launcher_.waitForReadyRead(100);
    }
    // A missing or non-numeric line gives toUInt() 0, which leaves isReady() false. For example,
    // "11112\n" gives port 11112.
    port_ = static_cast<quint16>(launcher_.readLine().trimmed().toUInt());
}

StoreScpFixture::~StoreScpFixture() {
    stopProcess(launcher_);
}

// Lists only plain files directly in "received", as full paths sorted by name.
QStringList StoreScpFixture::receivedFiles() const {
    const QDir received(folder_ + QStringLiteral("/received"));
    QStringList files;
    for (const QString& name : received.entryList(QDir::Files, QDir::Name)) {
        files << received.filePath(name);
    }
    return files;
}

// Returns an empty text while the log does not exist yet.
QString StoreScpFixture::logText() const {
    QFile log(folder_ + QStringLiteral("/storescp.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
}

OrthancFixture::OrthancFixture(const QString& folder, const QString& aeTitle)
    : OrthancFixture(folder, aeTitle, Station{}) {}

OrthancFixture::OrthancFixture(const QString& folder, const QString& aeTitle,
                               const Station& station)
    : folder_(folder), aeTitle_(aeTitle) {
    QDir().mkpath(folder_ + QStringLiteral("/storage"));
    dicomPort_ = unusedLoopbackPort();
    httpPort_ = unusedLoopbackPort();
    // Orthanc cannot be bound to one address: HTTP is limited to this machine, and DICOM to
    // the one calling AE title of ours, coming from 127.0.0.1.
    const QJsonObject config{
        {QStringLiteral("Name"), QStringLiteral("QuillboxTest")},
        {QStringLiteral("StorageDirectory"), folder_ + QStringLiteral("/storage")},
        {QStringLiteral("IndexDirectory"), folder_ + QStringLiteral("/storage")},
        {QStringLiteral("HttpPort"), httpPort_},
        {QStringLiteral("DicomPort"), dicomPort_},
        {QStringLiteral("DicomAet"), aeTitle_},
        {QStringLiteral("DicomCheckCalledAet"), true},
        {QStringLiteral("RemoteAccessAllowed"), false},
        {QStringLiteral("AuthenticationEnabled"), false},
        {QStringLiteral("DicomAlwaysAllowEcho"), false},
        {QStringLiteral("DicomAlwaysAllowStore"), false},
        {QStringLiteral("DicomCheckModalityHost"), true},
        {QStringLiteral("DicomModalities"),
         QJsonObject{{QStringLiteral("quillbox"),
                      QJsonArray{station.aeTitle, QStringLiteral("127.0.0.1"), station.port}}}},
        {QStringLiteral("Plugins"), QJsonArray{}},
        {QStringLiteral("SaveJobs"), false},
    };
    // When the configuration cannot be written, Orthanc is never started and ready_ stays false.
    const QString configFile = folder_ + QStringLiteral("/orthanc.json");
    QFile file(configFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(config).toJson()) < 0) {
        return;
    }
    file.close();
    process_.setStandardOutputFile(folder_ + QStringLiteral("/orthanc.log"));
    // Append keeps stderr from truncating the log that stdout already opened, so both streams end
    // up in one file.
    process_.setStandardErrorFile(folder_ + QStringLiteral("/orthanc.log"), QIODevice::Append);
    process_.start(QStringLiteral("/usr/sbin/Orthanc"), {configFile});
    if (!process_.waitForStarted(kStartTimeoutMs)) {
        return;
    }
    // Ready once its REST API answers: the DICOM server is up before the HTTP one.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
        // get() stays nullopt until HTTP answers with valid JSON. If Orthanc exits, the loop ends
        // with ready_ still false.
        if (get(QStringLiteral("/system"))) {
            ready_ = true;
            return;
        }
        QThread::msleep(100);
    }
}

OrthancFixture::~OrthancFixture() {
    stopProcess(process_);
}

// Blocks: a fresh QNetworkAccessManager and a local event loop that runs until the reply finishes.
// The 10 s transfer timeout turns a hung request into an error, so exec() returns. deleteLater()
// only queues the deletion, so the reply can still be read below.
std::optional<QJsonDocument> OrthancFixture::get(const QString& path) const {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(httpPort_).arg(path)));
    request.setTransferTimeout(10000);
    QNetworkReply* reply = network.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        return std::nullopt;
    }
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(reply->readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        return std::nullopt;
    }
    return document;
}

// Posts the whole file from memory. Qt reports HTTP error statuses as reply errors, so a refusal
// by Orthanc gives false as well.
bool OrthancFixture::upload(const QString& file) const {
    QFile source(file);
    if (!source.open(QIODevice::ReadOnly)) {
        return false;
    }
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/instances").arg(httpPort_)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/dicom"));
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network.post(request, source.readAll());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->error() == QNetworkReply::NoError;
}

// Binding port 0 lets the kernel choose a port, and getsockname() reads it back. accept() is never
// called, so the kernel completes up to the backlog of connections and no data is ever read.
SilentPort::SilentPort() {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // On any failure port_ stays 0, and an opened socket is still closed by the destructor.
    if (socket_ < 0 ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(socket_, 4) != 0 ||
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
}

SilentPort::~SilentPort() {
    if (socket_ >= 0) {
        ::close(socket_);
    }
}

// Merged channels put both output streams into the failure text. A tool that cannot start, runs
// past 60 s, crashes or exits non-zero adds a non-fatal gtest failure and returns false.
bool runDicomTool(const QString& tool, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty()) {
        process.setWorkingDirectory(folder);
    }
    process.start(tool, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << process.readAll().toStdString();
        return false;
    }
    return true;
}

}  // namespace quillbox::test
