#include <gtest/gtest.h>

#include <QBuffer>
#include <QProcess>
#include <stdexcept>

#include "platform/UrlTransfer.h"

namespace quillbox {
namespace {

// tests/kit/http_server.py: every GET gets `size` bytes, with a silence of `stall` seconds
// after the first half. Killed by its PID when the fixture ends.
class StallingHttpServer {
  public:
    StallingHttpServer(qint64 size, double stall) {
        process_.start(QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(QUILLBOX_HTTP_SERVER), QStringLiteral("--size"),
                        QString::number(size), QStringLiteral("--stall"), QString::number(stall)});
        if (!process_.waitForStarted(10000)) {
            ADD_FAILURE() << "HTTP server did not start";
            return;
        }
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(15000)) {
                ADD_FAILURE() << "HTTP server printed no port: "
                              << process_.readAllStandardError().toStdString();
                return;
            }
        }
        port_ = process_.readLine().trimmed().toUShort();
    }
    ~StallingHttpServer() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/package.zip").arg(port_); }
    static QByteArray body(qint64 size) {
        QByteArray bytes(size, '\0');
        for (qint64 i = 0; i < size; ++i) {
            bytes[i] = char(i % 251);
        }
        return bytes;
    }

  private:
    QProcess process_;
    quint16 port_ = 0;
};

TEST(UrlTransfer, AServerThatFallsSilentStillGetsTheCallerCalledAndCanBeLeft) {
    constexpr qint64 kSize = 600 * 1000;
    StallingHttpServer server(kSize, 1.0);

    // The caller's function (the window's event pump) keeps running while nothing arrives,
    // and the whole body arrives afterwards.
    QByteArray received;
    QBuffer sink(&received);
    sink.open(QIODevice::WriteOnly);
    int callsWhileSilent = 0;
    qint64 last = 0;
    EXPECT_FALSE(fetchUrl(server.url(), sink, [&](qint64 bytes) {
        callsWhileSilent += bytes == kSize / 2 ? 1 : 0;
        last = bytes;
    }));
    EXPECT_EQ(received, StallingHttpServer::body(kSize));
    EXPECT_EQ(last, kSize);
    EXPECT_GE(callsWhileSilent, 10);  // a second of silence holds about fifty 20 ms steps

    // The person cancels during the silence: the exception comes out, the transfer ends.
    QByteArray partial;
    QBuffer partialSink(&partial);
    partialSink.open(QIODevice::WriteOnly);
    int silentSteps = 0;
    EXPECT_THROW(fetchUrl(server.url(), partialSink,
                          [&](qint64 bytes) {
                              if (bytes == kSize / 2 && ++silentSteps == 3) {
                                  throw std::runtime_error("cancelled");
                              }
                          }),
                 std::runtime_error);
    EXPECT_EQ(partial.size(), kSize / 2);
}

}  // namespace
}  // namespace quillbox
