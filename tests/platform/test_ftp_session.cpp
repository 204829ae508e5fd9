/*
 * Runs FtpSession against a local test server whose options switch features off or make it
 * misbehave. It covers binary round trips through awkward names, folder steps, rename, delete and
 * listings, then the ways an operation can fail. Failures are FtpFailure objects carrying the
 * reply code or libcurl's code, whether the transfer had started, and the last reply. Text with
 * line breaks or NUL is refused as a SessionFailure before any connection. The step callback and
 * FtpDeadline bound the waiting on silent servers, and exceptions thrown from callbacks come out
 * unchanged.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "FtpLoginFor.h"
#include "kit/Failures.h"
#include "kit/FtpServer.h"
#include "kit/TempHome.h"
#include "platform/FtpSession.h"

namespace quillbox {
namespace {

using test::FtpServer;

using test::binaryBytes;
using test::loginFor;

// Uploads and then downloads the same path with the same steps, and returns what came back for the
// caller to compare with what was sent.
QByteArray uploadAndFetch(FtpSession& ftp, const QString& path, const QByteArray& bytes,
                          const FtpDirectorySteps& steps = {}) {
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    ftp.upload(path, source, steps);
    QByteArray back;
    QBuffer sink(&back);
    sink.open(QIODevice::WriteOnly);
    ftp.download(path, sink, steps);
    return back;
}

TEST(FtpSession, BinaryRoundTripThroughEncodedPathsAndDirectorySteps) {
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    FtpSession ftp(loginFor(server));
    // The size is 700 KiB plus 13 bytes, an odd size, so it is no multiple of any even buffer
    // size. binaryBytes includes CR and LF, which an ASCII-mode transfer would alter.
    const QByteArray bytes = binaryBytes(700 * 1024 + 13);

    // Creating an existing directory is no failure.
    ftp.run({{QStringLiteral("in box"), QStringLiteral("in box")}, QStringLiteral("in box")});
    // The space, %, #, +, & and = have special meanings in URLs and encodings; the file must land
    // on the server's disk under its literal name.
    const FtpDirectorySteps steps{{QStringLiteral("in box/a%b #c")},
                                  QStringLiteral("in box/a%b #c")};
    EXPECT_EQ(uploadAndFetch(ftp, QStringLiteral("f +&=.bin"), bytes, steps), bytes);
    EXPECT_EQ(test::readAll(server.root() + QStringLiteral("/in box/a%b #c/f +&=.bin")), bytes);

    // The same file by a path below the login directory and by an absolute one.
    QByteArray viaPath;
    QBuffer sink(&viaPath);
    sink.open(QIODevice::WriteOnly);
    // The login folder is "/" (see currentDirectory below), so this absolute path reaches the same
    // file without any steps.
    ftp.download(QStringLiteral("/in box/a%b #c/f +&=.bin"), sink);
    EXPECT_EQ(viaPath, bytes);
}

TEST(FtpSession, AFolderTheServerWillNotEnterEndsEveryOperationBeforeItsWork) {
    FtpServer::Options options;
    options.deniedFolders = {QStringLiteral("locked")};
    FtpServer server(options);
    ASSERT_TRUE(server.isRunning());
    FtpSession ftp(loginFor(server));
    QBuffer source;
    source.setData("x");
    QByteArray back;
    QBuffer sink(&back);
    // Runs one call whose steps only change into the given folder, and expects a 550 refusal
    // naming that folder before any transfer starts. The buffers are opened and closed around each
    // call so every call starts fresh.
    const auto refusal = [&](const char* what, const QString& folder, const auto& call) {
        SCOPED_TRACE(what);
        source.open(QIODevice::ReadOnly);
        sink.open(QIODevice::WriteOnly);
        const auto failure = test::failureOf<FtpFailure>([&] { call({{}, folder}); });
        ASSERT_TRUE(failure) << "went on in the login folder";
        EXPECT_EQ(failure->refusedDirectory(), folder);
        EXPECT_EQ(failure->error().libraryCode, 550);
        EXPECT_EQ(failure->error().origin, ErrorOrigin::FtpReply);
        EXPECT_FALSE(failure->transferStarted());
        EXPECT_TRUE(failure->libraryText().contains(folder));
        EXPECT_TRUE(failure->libraryText().contains(failure->lastReply()));
        source.close();
        sink.close();
    };
    // "missing" does not exist and "locked" is refused by the server; both must fail in the same
    // way.
    for (const QString& folder : {QStringLiteral("missing"), QStringLiteral("locked")}) {
        refusal("upload", folder, [&](const FtpDirectorySteps& in) {
            ftp.upload(QStringLiteral("top.bin"), source, in);
        });
        refusal("list", folder, [&](const FtpDirectorySteps& in) { ftp.list(in); });
        refusal("directory", folder,
                [&](const FtpDirectorySteps& in) { ftp.currentDirectory(in); });
        refusal("download", folder, [&](const FtpDirectorySteps& in) {
            ftp.download(QStringLiteral("top.bin"), sink, in);
        });
    }
    // No operation reached its work: no upload landed at the top, and no download wrote a byte.
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/top.bin")));
    EXPECT_TRUE(back.isEmpty());
    // A refused MKD is no failure; the refused CWD after it is.
    const auto failure = test::failureOf<FtpFailure>([&] {
        ftp.run({{QStringLiteral("a/b/c")}, QStringLiteral("a/b/c")});
    });
    ASSERT_TRUE(failure) << "changed into a folder that could not be made";
    EXPECT_EQ(failure->refusedDirectory(), QStringLiteral("a/b/c"));
}

TEST(FtpSession, RenameDeleteMakeDirectoryAndCurrentDirectory) {
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    FtpSession ftp(loginFor(server));
    ftp.createDirectory(QStringLiteral("d"));
    // A second MKD of an existing folder fails when asked for through createDirectory, unlike a
    // folder made in run's steps.
    EXPECT_THROW(ftp.createDirectory(QStringLiteral("d")), FtpFailure);

    const FtpDirectorySteps inD{{}, QStringLiteral("d")};
    EXPECT_EQ(uploadAndFetch(ftp, QStringLiteral("a.part"), "abc", inD), QByteArray("abc"));
    ftp.rename(QStringLiteral("a.part"), QStringLiteral("a.zip"), inD);
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/d/a.part")));
    EXPECT_EQ(test::readAll(server.root() + QStringLiteral("/d/a.zip")), QByteArray("abc"));

    // This call has no steps and reports "/" even though earlier calls used inD, so one call's
    // steps do not carry over to the next.
    EXPECT_EQ(ftp.currentDirectory(), QStringLiteral("/"));
    EXPECT_EQ(ftp.currentDirectory(inD), QStringLiteral("/d"));

    // remove takes a path relative to the login folder, so no steps are needed here.
    ftp.remove(QStringLiteral("d/a.zip"));
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/d/a.zip")));
    const auto failure =
        test::failureOf<FtpFailure>([&] { ftp.remove(QStringLiteral("d/a.zip")); });
    ASSERT_TRUE(failure) << "deleting a missing file succeeded";
    EXPECT_EQ(failure->error().libraryCode, 550);
    // For a refusal reply, the number shown is the reply code itself, 550.
    EXPECT_EQ(failure->error().shownNumber(), 550);
    EXPECT_TRUE(ftp.lastResponse().startsWith(QStringLiteral("550")));
    EXPECT_TRUE(failure->libraryText().contains(ftp.lastResponse()));
}

TEST(FtpSession, ListsWithMlsdWhenOfferedElseWithList) {
    for (const bool mlsd : {true, false}) {
        SCOPED_TRACE(mlsd ? "MLSD" : "LIST");
        FtpServer::Options options;
        // offerMlsd decides whether the server advertises MLSD, and the listing must report which
        // form it received.
        options.offerMlsd = mlsd;
        FtpServer server(options);
        ASSERT_TRUE(server.isRunning());
        QDir(server.root()).mkpath(QStringLiteral("u/sub"));
        QFile file(server.root() + QStringLiteral("/u/pkg 1.zip"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1234, 'z'));
        file.close();

        FtpSession ftp(loginFor(server));
        const FtpListing listing = ftp.list({{}, QStringLiteral("u")});
        EXPECT_EQ(listing.machineReadable, mlsd);
        // Two entries: the file and the sub folder.
        ASSERT_EQ(listing.lines().size(), 2) << listing.raw.toStdString();
        const QString joined = listing.lines().join(u'\n');
        EXPECT_TRUE(joined.contains(QStringLiteral("pkg 1.zip")));
        EXPECT_TRUE(joined.contains(QStringLiteral("1234")));
        EXPECT_TRUE(joined.contains(QStringLiteral("sub")));
        if (mlsd) {
            EXPECT_TRUE(joined.contains(QStringLiteral("type=dir")));
        } else {
            // In a LIST line a folder starts with d, as in ls -l output.
            EXPECT_TRUE(listing.lines().filter(QStringLiteral("sub")).front().startsWith(u'd'));
        }
        // An empty folder lists no lines in either form.
        EXPECT_TRUE(ftp.list({{}, QStringLiteral("u/sub")}).lines().isEmpty());
    }
}

TEST(FtpSession, IgnoresThePasvAddressAndUsesTheServersOwn) {
    FtpServer::Options options;
    options.offerEpsv = false;
    options.pasvAddress = QStringLiteral("10.255.255.1");
    FtpServer server(options);
    ASSERT_TRUE(server.isRunning());
    FtpSession ftp(loginFor(server));
    EXPECT_EQ(uploadAndFetch(ftp, QStringLiteral("p.bin"), "pasv"), QByteArray("pasv"));
}

TEST(FtpSession, RefusalsCarryTheReplyCodeAndConnectionFailuresLibcurlsCode) {
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    QBuffer source;
    source.setData("data");

    // 530 is the refusal of the login itself. The read-only account does log in and is then
    // refused the upload with 550.
    struct Case {
        const char* what;
        const char* user;
        const char* password;
        int number;
    } cases[] = {
        {"wrong password", FtpServer::kUser, "wrong", 530},
        {"read-only account", FtpServer::kReader, FtpServer::kReaderPassword, 550},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FtpSession ftp(loginFor(server, c.user, c.password));
        source.open(QIODevice::ReadOnly);
        const auto failure =
            test::failureOf<FtpFailure>([&] { ftp.upload(QStringLiteral("x.bin"), source); });
        ASSERT_TRUE(failure) << "upload succeeded";
        EXPECT_EQ(failure->error().libraryCode, c.number);
        EXPECT_EQ(failure->error().origin, ErrorOrigin::FtpReply);
        EXPECT_EQ(failure->replyCode(), c.number);
        EXPECT_FALSE(failure->transferStarted());
        EXPECT_TRUE(failure->lastReply().startsWith(QString::number(c.number)));
        source.close();
    }
    EXPECT_FALSE(QFile::exists(server.root() + QStringLiteral("/x.bin")));

    // With the server stopped, the connection fails inside libcurl before any reply, so the origin
    // is Curl and the reply code is 0.
    server.stop();
    FtpSession ftp(loginFor(server));
    const auto failure = test::failureOf<FtpFailure>([&] { ftp.run({}); });
    ASSERT_TRUE(failure) << "connected to a stopped server";
    // libcurl's 7 is "couldn't connect"; ours is "Out of memory": the two stay apart.
    EXPECT_EQ(failure->error().origin, ErrorOrigin::Curl);
    EXPECT_EQ(failure->error().libraryCode, 7);  // CURLE_COULDNT_CONNECT
    // The number shown is mapped to the device I/O error rather than copied from libcurl's code.
    EXPECT_EQ(failure->error().number, errors::kDeviceIoError);
    EXPECT_FALSE(failure->error().cancelled);
    EXPECT_EQ(failure->replyCode(), 0);
    EXPECT_FALSE(failure->error().description.isEmpty());
}

TEST(FtpSession, RefusesLineBreaksAndNulBeforeConnecting) {
    // No server at all: a refusal that came from the network would be an FtpFailure.
    FtpLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = 1;
    login.user = QStringLiteral("u");
    const QString bad[] = {QStringLiteral("a\rb"), QStringLiteral("a\nDELE x"),
                           QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    QBuffer source;
    for (const QString& text : bad) {
        FtpSession ftp(login);
        // Only a SessionFailure with the bad-name number counts as refused. FtpFailure is caught
        // first, so a network result never counts as a refusal, and no exception at all counts as
        // not refused either.
        const auto refused = [](const auto& call) {
            try {
                call();
            } catch (const FtpFailure&) {
                return false;
            } catch (const SessionFailure& failure) {
                return failure.error().number == errors::kBadFileNameOrNumber;
            }
            return false;
        };
        EXPECT_TRUE(refused([&] { ftp.upload(text, source); }));
        EXPECT_TRUE(refused([&] { ftp.remove(text); }));
        EXPECT_TRUE(refused([&] { ftp.rename(QStringLiteral("a"), text); }));
        EXPECT_TRUE(refused([&] { ftp.run({{text}, {}}); }));
        EXPECT_TRUE(refused([&] { ftp.list({{}, text}); }));
        // The password is also checked: the same text as a password must be refused before
        // connecting.
        FtpLogin badPassword = login;
        badPassword.password = text;
        FtpSession withBadPassword(badPassword);
        EXPECT_TRUE(refused([&] { withBadPassword.run({}); }));
    }
}

TEST(FtpSession, ServerStoppedMidUploadFailsAsAStartedTransfer) {
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    FtpSession ftp(loginFor(server));
    QBuffer source;
    source.setData(binaryBytes(32 * 1024 * 1024));
    source.open(QIODevice::ReadOnly);
    const auto failure = test::failureOf<FtpFailure>([&] {
        // The first progress call with bytes sent stops the server, so the failure comes after the
        // transfer has begun.
        ftp.upload(QStringLiteral("big.bin"), source, {}, [&](qint64 sent) {
            if (sent > 0) {
                server.stop();
            }
        });
    });
    ASSERT_TRUE(failure) << "upload survived the server";
    EXPECT_TRUE(failure->transferStarted());
    // A code below 400 means no 4xx or 5xx refusal reply came. The cause is the broken connection,
    // which the non-zero curl code shows.
    EXPECT_LT(failure->replyCode(), 400);  // no refusal: the connection broke
    EXPECT_NE(failure->curlCode(), 0);
}

TEST(FtpSession, AHangingServerTimesOutInsteadOfHanging) {
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    FtpLogin login = loginFor(server);
    // Two seconds without movement ends the call, instead of loginFor's 20.
    login.idleTimeout = std::chrono::seconds(2);
    FtpSession ftp(login);

    // Mid-transfer: bytes stop moving.
    QBuffer source;
    source.setData(binaryBytes(32 * 1024 * 1024));
    source.open(QIODevice::ReadOnly);
    const auto failure = test::failureOf<FtpFailure>([&] {
        ftp.upload(QStringLiteral("slow.bin"), source, {}, [&](qint64 sent) {
            if (sent > 0) {
                // Once bytes have moved the server is paused, so only the idle timeout can end the
                // upload.
                server.pause();
            }
        });
    });
    ASSERT_TRUE(failure) << "upload finished on a frozen server";
    EXPECT_EQ(failure->curlCode(), 28);  // CURLE_OPERATION_TIMEDOUT
    EXPECT_TRUE(failure->transferStarted());

    // Before the greeting: the connection is accepted but no reply ever comes.
    const auto silent = test::failureOf<FtpFailure>([&] { ftp.run({}); });
    ASSERT_TRUE(silent) << "logged in to a frozen server";
    EXPECT_EQ(silent->curlCode(), 28);
    EXPECT_FALSE(silent->transferStarted());
}

// What a session's step threw to stop an operation.
struct Stopped {};

TEST(FtpSession, EveryOperationStepsOnASilentServerAndStopsWhereItsStepThrows) {
    FtpServer::Options options;
    options.silentAfterLogin = true;
    FtpServer server(options);
    ASSERT_TRUE(server.isRunning());
    FtpSession ftp(loginFor(server));  // 20 s without an answer before giving up
    int steps = 0;
    // The step runs while the session waits. The tenth call throws Stopped, and every operation
    // must let it out unchanged.
    ftp.setStep([&steps] {
        if (++steps == 10) {
            throw Stopped{};
        }
    });
    QBuffer source;
    source.setData(QByteArray("bytes"));
    source.open(QIODevice::ReadOnly);
    QBuffer sink;
    sink.open(QIODevice::WriteOnly);
    const FtpDirectorySteps into{{QStringLiteral("made")}, QStringLiteral("made")};
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"run", [&] { ftp.run(into); }},
        {"createDirectory", [&] { ftp.createDirectory(QStringLiteral("new")); }},
        {"remove", [&] { ftp.remove(QStringLiteral("a.zip.part")); }},
        {"rename", [&] { ftp.rename(QStringLiteral("a"), QStringLiteral("b")); }},
        {"currentDirectory", [&] { ftp.currentDirectory(); }},
        {"list", [&] { ftp.list(into); }},
        {"upload", [&] { ftp.upload(QStringLiteral("a.zip"), source, into); }},
        {"uploadAndRename",
         [&] { ftp.uploadAndRename(QStringLiteral("a.part"), QStringLiteral("a"), source); }},
        {"download", [&] { ftp.download(QStringLiteral("a.zip"), sink); }},
    };
    for (const auto& [name, operation] : operations) {
        // The count is reset for each operation. Exactly ten steps shows the throw ended that
        // operation at once.
        steps = 0;
        EXPECT_THROW(operation(), Stopped) << name;
        EXPECT_EQ(steps, 10) << name;
    }
}

TEST(FtpSession, ADeadlineEndsTidyingOnASilentServerAndGivesTheStepBack) {
    FtpServer::Options options;
    options.silentAfterLogin = true;
    FtpServer server(options);
    ASSERT_TRUE(server.isRunning());
    FtpSession ftp(loginFor(server));
    // The session's own step stands for a cancel that was asked for: the tidying must go on
    // past it, under the deadline's step alone.
    ftp.setStep([] { throw Stopped{}; });
    int events = 0;
    const auto failure = test::failureOf<FtpFailure>([&] {
        // While the deadline lives, waiting calls its event callback instead of the session's
        // throwing step. After 300 ms the call fails with curl's timeout code 28.
        const FtpDeadline deadline(ftp, std::chrono::milliseconds(300), [&events] { ++events; });
        ftp.remove(QStringLiteral("a.zip.part"));
    });
    ASSERT_TRUE(failure) << "a silent server removed a file";
    EXPECT_EQ(failure->curlCode(), 28);
    EXPECT_FALSE(failure->transferStarted());
    EXPECT_GT(events, 1);  // the window had its events while the server said nothing
    // Once the deadline is gone, the session's own step is back, so the same call now throws
    // Stopped.
    EXPECT_THROW(ftp.remove(QStringLiteral("a.zip.part")), Stopped);
}

TEST(FtpSession, CallbackFailuresComeOutUnchangedAndDownloadsLeaveNoHalfFile) {
    FtpServer server;
    ASSERT_TRUE(server.isRunning());
    test::TempHome home;
    FtpSession ftp(loginFor(server));
    const QByteArray bytes = binaryBytes(300000);
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    ftp.upload(QStringLiteral("r.bin"), source);

    // The old 3-byte file must survive both failed downloads, so the file is replaced only by a
    // download that completes, as the last two lines show.
    const QString local = home.writeFile(QStringLiteral("Downloads/r.bin"), "old");
    // A fast transfer may end before a progress call sees a byte: fail at the first call.
    EXPECT_THROW(ftp.downloadToFile(QStringLiteral("r.bin"), local, {},
                                    [](qint64) { throw std::runtime_error("stop"); }),
                 std::runtime_error);
    EXPECT_THROW(ftp.downloadToFile(QStringLiteral("missing.bin"), local), FtpFailure);
    EXPECT_EQ(test::readAll(local), QByteArray("old"));
    // Exactly one file is in Downloads, so no partial or temporary file is left beside it.
    EXPECT_EQ(QDir(home.path(QStringLiteral("Downloads"))).entryList(QDir::Files).size(), 1);

    ftp.downloadToFile(QStringLiteral("r.bin"), local);
    EXPECT_EQ(test::readAll(local), bytes);
}

}  // namespace
}  // namespace quillbox
