// Our sides of the receiving benchmarks: fetching a package (ftp-download), listing a large
// folder (ftp-list) and sending a folder of images to the viewer (viewer-send), each through
// the session object as the window drives it.
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTextStream>

#include "BenchRegistry.h"
#include "UnattendedPerson.h"
#include "session/clsMain.h"
#include "support/GeneralDate.h"

namespace {

using namespace quillbox;

// HOME PORT USER PASSWORD-FILE: a session logged in as USER, whose server folder is
// upload/USER (USER has no characters the folder rule changes).
struct BenchSession {
    explicit BenchSession(const QStringList& args) : session(person, args.at(0), settings) {
        QFile passwordFile(args.at(3));
        if (passwordFile.open(QIODevice::ReadOnly)) {
            session.setUserPass(QString::fromUtf8(passwordFile.readAll().trimmed()));
        }
        session.setFTPAddress(QStringLiteral("127.0.0.1"));
        session.setFTPPort(args.at(1).toInt());
        session.setUserName(args.at(2));
        session.setUserID(args.at(2));
        session.setFTPUploadDir(QStringLiteral("upload"));
    }
    bench::UnattendedPerson person;
    SessionSettings settings;
    clsMain session;
};

// receive-get HOME PORT USER PASSWORD-FILE PATH
int receiveGet(const QStringList& args) {
    if (args.size() != 5) {
        QTextStream(stderr) << "usage: receive-get HOME PORT USER PASSWORD-FILE PATH\n";
        return 2;
    }
    BenchSession bench(args);
    bench.session.setFilesToGet(
        args.at(4) + u'$' + formatGeneralDate(QDateTime::currentDateTime()) + QStringLiteral("$0"));
    return bench.session.GetFiles() == 1 ? 0 : 1;
}

// receive-list HOME PORT USER PASSWORD-FILE [FOLDER]
int receiveList(const QStringList& args) {
    if (args.size() != 4 && args.size() != 5) {
        QTextStream(stderr) << "usage: receive-list HOME PORT USER PASSWORD-FILE [FOLDER]\n";
        return 2;
    }
    BenchSession bench(args);
    QString text;
    if (!bench.session.GetFTPDirectoryContents(text, args.value(4))) {
        return 1;
    }
    QTextStream(stdout) << (text.isEmpty() ? 0 : text.count(u'|') + 1) << " entries\n";
    return 0;
}

// viewer-send HOME VIEWER-FOLDER AE-TITLE IMAGE-FOLDER
int viewerSend(const QStringList& args) {
    if (args.size() != 4) {
        QTextStream(stderr) << "usage: viewer-send HOME VIEWER-FOLDER AE-TITLE IMAGE-FOLDER\n";
        return 2;
    }
    bench::UnattendedPerson person;
    SessionSettings settings;
    clsMain session(person, args.at(0), settings);
    settings.ViewerDBPath = args.at(1);
    settings.LocalAET = args.at(2);
    int sent = 0;
    bool closed = false;
    QObject::connect(&session, &clsMain::DebugMsg, &session, [&](const QString& message) {
        sent += message == QLatin1String("Image sent.") ? 1 : 0;
        closed = closed || message == QLatin1String("Closing DICOM communication");
    });
    session.setFolderForManualSend(args.at(3));
    session.SendToViewer();
    QTextStream(stdout) << sent << " images sent\n";
    return closed ? 0 : 1;
}

const quillbox::bench::RegisterBench getRegistration(QStringLiteral("receive-get"), receiveGet);
const quillbox::bench::RegisterBench listRegistration(QStringLiteral("receive-list"), receiveList);
const quillbox::bench::RegisterBench sendRegistration(QStringLiteral("viewer-send"), viewerSend);

}  // namespace
