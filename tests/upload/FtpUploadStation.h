/*
 * Builds one sending station against a running test FTP server and runs FtpUpload::SendFile with
 * it. The constructor fills settings and values for that server. package() then writes a zip into
 * the home folder and sets FileNameToSend, and send() builds a SessionContext from the members and
 * starts the upload. The station is also the session's event sink: progress pairs, debug log
 * lines, list clears and the last message are kept in members for the tests to check afterwards.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

#include "core/SessionContext.h"
#include "kit/FtpServer.h"
#include "kit/ScriptedInteraction.h"
#include "kit/ServerStation.h"
#include "kit/TempHome.h"
#include "upload/FtpUpload.h"

namespace quillbox::test {

// One station sending to one real server: the session's values, a scripted person, and
// what the upload reported.
struct Station : SessionEvents {
    TempHome home;
    FtpServer server;
    ScriptedInteraction ui;
    ProgramPaths paths{home.home()};
    SessionSettings settings;
    SessionValues values;
    SettingsStore store{paths};
    QStringList debug;
    // paths is declared before store and log, which both take it, so it is built first; the debug
    // lambda holds this, so log lines end up in this station's debug list.
    SessionLog log{paths, [] { return 0; }, [this](const QString& m) { debug << m; }};
    std::vector<std::pair<qint32, qint32>> progress;
    int listsCleared = 0;
    QString lastMessage;

    // The server is built from the options first, and only then are the station's settings and
    // values pointed at it.
    explicit Station(FtpServer::Options options = {}) : server(std::move(options)) {
        stationOn(server, QStringLiteral("a.b@x")).applyTo(settings, values);
        values.WWWToDownload = QStringLiteral("http://files.example.org/upload");
        values.ZipFilePassword = QStringLiteral("Ab3xYz");
        values.MessageSubject = QStringLiteral("Images");
        settings.ShowDownloadInfo = true;
    }

    void raiseSendProgress(qint32 current, qint32 total) override {
        progress.emplace_back(current, total);
    }
    void raiseZipProgress(qint32, const QString&) override {}

    // A package of `size` bytes where PrepareFile would leave it.
    QByteArray package(qsizetype size, const QString& name = QStringLiteral("0cc175b9c0f1b6a8")) {
        QByteArray bytes(size, '\0');
        for (qsizetype i = 0; i < size; ++i) {
            // The bytes vary along the file, so a truncated or shifted upload differs from the
            // local package. For example, i = 256 gives 33536 ^ 1, and its low byte is 0x01.
            bytes[i] = char((i * 131) ^ (i >> 8));
        }
        values.FileNameToSend = name;
        home.writeFile(name + QStringLiteral(".zip"), bytes);
        return bytes;
    }
    QString localPackage() const {
        return home.path(values.FileNameToSend + QStringLiteral(".zip"));
    }
    QString remote(const QString& relative) const { return server.root() + u'/' + relative; }

    qint32 send() {
        // The first hook counts how often the upload clears its lists; the second gives it the
        // address of lastMessage to write into.
        FtpUpload::Hooks hooks{[this] { ++listsCleared; }, &lastMessage};
        return FtpUpload(SessionContext{paths, settings, values, store, log, ui, *this}, hooks)
            .SendFile();
    }
};

}  // namespace quillbox::test
