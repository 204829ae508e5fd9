#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <vector>

namespace quillbox::test {

// A real FTP server (pyftpdlib through tests/kit/ftp_server.py) for one test: listens on
// 127.0.0.1 on a port the OS assigned, serves a fresh folder, and is killed by its PID when
// the fixture goes out of scope or when the test calls stop() (for example in the middle of
// a transfer).
class FtpServer {
  public:
    struct Account {
        QString name;
        QString password;
        bool readOnly = false;
    };
    struct Options {
        std::vector<Account> accounts = defaultAccounts();
        bool offerMlsd = true;      // false: MLSD/MLST neither in FEAT nor accepted
        bool offerEpsv = true;      // false: clients must use PASV
        QString pasvAddress;        // announced in PASV replies instead of 127.0.0.1
        qint64 bytesPerSecond = 0;  // throttles every data transfer when not 0
        bool offerRename = true;    // false: RNFR/RNTO refused
        bool offerResume = true;    // false: REST/APPE refused
        // A PEM file with certificate and key: explicit TLS, required for the login and for
        // every data connection (not combined with bytesPerSecond).
        QString tlsCertificate;
        // Drops the control and data connection of the first transfer once it moved this
        // many bytes (0: never).
        qint64 cutAfterBytes = 0;
        // The port to listen on, for a server that takes over from a stopped one (0: any).
        quint16 port = 0;
        // LIST times in the server's local time, as pure-ftpd and proftpd send them (false:
        // UTC, as vsftpd does); MLSD times are UTC either way.
        bool listLocalTimes = true;
        // MLSD offered but refused with 550, as proftpd does where MLSD is denied.
        bool mlsdDenied = false;
        // Folders (relative to root(), made when missing) that no account may change into (550).
        QStringList deniedFolders;
        // Every SIZE is answered with this number, whatever the file holds (-1: the truth).
        qint64 sizeReply = -1;
        // MLSD and LIST stream without end: entries (short lines) or one line that never ends.
        enum class Endless { No, Entries, Line };
        Endless endlessListing = Endless::No;
        // Servers a receiving station must not trust: REST answered but every file sent from
        // its first byte; RETR streaming zeros far past a truthful SIZE (64 MiB, so that a
        // client ignoring SIZE fails its test rather than filling the disk); the second STOR of
        // the server's life refused (451).
        bool restIgnored = false;
        bool endlessRetr = false;
        bool failSecondStor = false;
        // With tlsCertificate: AUTH TLS taken, PROT P refused (536).
        bool refuseProtP = false;
        // Answers the login, then nothing more: the connection stays open and every later
        // command goes unanswered, as with a server that hangs after letting a client in.
        bool silentAfterLogin = false;
    };

    // The accounts of a default server: one that may write, one that may only read.
    static constexpr const char* kUser = "sender@example.org";
    static constexpr const char* kPassword = "s3cret+&#%=";
    static constexpr const char* kReader = "reader";
    static constexpr const char* kReaderPassword = "read-only";
    static std::vector<Account> defaultAccounts();

    FtpServer();  // default options
    explicit FtpServer(Options options);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    // False when the server did not come up; the reason went to the test's failure output.
    bool isRunning() const;
    quint16 port() const { return port_; }
    // The folder every account lands in; files the client stores appear here.
    QString root() const;
    // The server's log (passwords never appear in it).
    QString logText() const;
    // Every command the server received so far, as sent (the password masked), in order.
    QStringList commands() const;
    // One line per data transfer so far: the command, the bytes moved, "complete" or "cut".
    QStringList transfers() const;

    // Kills the server process (by its PID) and waits until it is gone. Safe to call twice.
    void stop();
    // Freezes the server (SIGSTOP to its PID): connections stay open but nothing moves, as
    // with a server that hangs. stop() still ends it.
    void pause();
    // Lets a paused server go on.
    void resume();

  private:
    // Starts the launcher with `args` and waits for the port it listens on; a failure is
    // the test's, and leaves port() 0.
    void start(const QStringList& args);

    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

// Certificates for one test, made with the openssl command line in a folder of their own: a
// test authority, server certificates it signed (for 127.0.0.1 and for another name) and a
// self-signed one for 127.0.0.1. The server files hold certificate and key, as the FTP
// server takes them.
class TlsCertificates {
  public:
    TlsCertificates();  // a failed openssl run is a test failure

    QString authority() const;   // the authority's certificate, to trust
    QString server() const;      // for 127.0.0.1, signed by the authority
    QString otherName() const;   // for other.example, signed by the authority
    QString selfSigned() const;  // for 127.0.0.1, signed by itself

    // The SHA-256 fingerprint of a certificate as openssl shows it (AB:CD:...).
    static QString fingerprint(const QString& pemFile);

  private:
    void makeSigned(const QString& name, const QString& subjectAltName);
    QTemporaryDir dir_;
};

}  // namespace quillbox::test
