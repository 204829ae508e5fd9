#include "platform/DesktopKeyring.h"

#include <qt6keychain/keychain.h>

#include <QDir>
#include <QEventLoop>
#include <QTimer>

namespace quillbox {
namespace {

const QString kService = QStringLiteral("Quillbox");
// A keyring that asks the person to unlock it may take a while; one that hangs must not hold
// the start for longer.
constexpr int kKeyringWaitMs = 20000;

// Runs `job` to its end or the time limit. False on the limit (the job is then abandoned to
// delete itself when it ends).
bool runToEnd(QKeychain::Job& job) {
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(kKeyringWaitMs);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    return limit.isActive();
}

template <class Job>
Job* newJob(const QString& entry) {
    // Deleted by itself once finished, also when the wait gave up on it.
    auto* job = new Job(kService);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);  // never a clear-text file in place of a keyring
    job->setKey(entry);
    return job;
}

}  // namespace

DesktopKeyring::DesktopKeyring(QString entry) : entry_(std::move(entry)) {}

bool DesktopKeyring::available() {
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
}

DesktopKeyring::Reading DesktopKeyring::read() const {
    Reading reading;
    if (!available()) {
        return reading;
    }
    auto* job = newJob<QKeychain::ReadPasswordJob>(entry_);
    if (!runToEnd(*job)) {
        return reading;
    }
    if (job->error() == QKeychain::NoError) {
        reading.reached = true;
        reading.secret = job->textData();
    } else if (job->error() == QKeychain::EntryNotFound) {
        reading.reached = true;
    }
    return reading;
}

bool DesktopKeyring::write(const QString& secret, QString* failure) const {
    if (!available()) {
        if (failure != nullptr) {
            *failure = QStringLiteral("no session bus, so no keyring");
        }
        return false;
    }
    auto* job = newJob<QKeychain::WritePasswordJob>(entry_);
    job->setTextData(secret);
    if (!runToEnd(*job)) {
        if (failure != nullptr) {
            *failure = QStringLiteral("the keyring did not answer");
        }
        return false;
    }
    if (job->error() != QKeychain::NoError) {
        if (failure != nullptr) {
            *failure = job->errorString();
        }
        return false;
    }
    return true;
}

bool DesktopKeyring::remove() const {
    if (!available()) {
        return false;
    }
    auto* job = newJob<QKeychain::DeletePasswordJob>(entry_);
    if (!runToEnd(*job)) {
        return false;
    }
    return job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
}

QString ftpPasswordEntry(const QString& folder) {
    return QStringLiteral("FTPPass ") + QDir::cleanPath(QDir(folder).absolutePath());
}

}  // namespace quillbox
