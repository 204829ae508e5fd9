// Our side of the ftp-upload benchmarks: SendFile on a package that is already in the
// program folder, against a server bench/cases/ftp-upload.sh (or ftp-upload-tls.sh) started.
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <cstdio>

#include "BenchRegistry.h"
#include "UnattendedPerson.h"
#include "core/SessionContext.h"
#include "upload/FtpUpload.h"

namespace {

using namespace quillbox;

// ftp-upload HOME PACKAGE-NAME PORT USER PASSWORD-FILE UPLOAD-DIR [FTP-SECURITY | SFTP
// [KEY-FILE]]
int ftpUpload(const QStringList& args) {
    // Six fixed arguments, then optionally a seventh and eighth; any other count prints the usage
    // and exits 2, the same status an unreadable password file gives.
    if (args.size() < 6 || args.size() > 8) {
        QTextStream(stderr) << "usage: ftp-upload HOME NAME PORT USER PASSWORD-FILE UPLOAD-DIR "
                               "[FTP-SECURITY | SFTP [KEY-FILE]]\n";
        return 2;
    }
    QFile passwordFile(args.at(4));
    if (!passwordFile.open(QIODevice::ReadOnly)) {
        return 2;
    }
    bench::UnattendedPerson person;
    const ProgramPaths paths(args.at(0));
    SessionSettings settings;
    SessionValues values;
    values.FTPAddress = QStringLiteral("127.0.0.1");
    values.FTPPort = args.at(2).toInt();
    values.UserName = args.at(3);
    // The password comes from a file and is trimmed, so a trailing newline in that file does not
    // become part of it.
    values.UserPass = QString::fromUtf8(passwordFile.readAll().trimmed());
    values.FTPUploadDir = args.at(5);
    values.FileNameToSend = args.at(1);
    // Only the exact word SFTP selects SFTP and reads KEY-FILE; any other seventh argument is
    // passed on unchecked as the FTP security setting.
    if (args.value(6) == QLatin1String("SFTP")) {
        values.TransferProtocol = QStringLiteral("SFTP");
        values.SSHKeyFile = args.value(7);
    } else {
        // With no seventh argument the security setting is "None".
        values.FTPSecurity = args.value(6, QStringLiteral("None"));
    }
    const SettingsStore store(paths);
    const SessionLog log(paths, [] { return 0; }, {});
    // The one UnattendedPerson serves as both the interaction and the session events, so
    // SendFile's progress calls land in its counter.
    FtpUpload upload(SessionContext{paths, settings, values, store, log, person, person}, {});
    const qint32 result = upload.SendFile();
    QTextStream(stderr) << "progress events: " << person.progressEvents << '\n';
    // SendFile's 0 becomes exit status 0; every other result becomes 1.
    return result == 0 ? 0 : 1;
}

const quillbox::bench::RegisterBench registration(QStringLiteral("ftp-upload"), ftpUpload);

}  // namespace
