/*
 * Turns the [PACS] and [DICOM] settings into a checked PacsNode, throwing SessionFailure with a
 * worded reason for the first value it cannot use. It also runs blocking DICOM work on a worker
 * thread while the calling thread keeps polling. It holds the UID check that decides which texts
 * may become file and folder names.
 */
#include "viewer/PacsNode.h"

#include <QRegularExpression>
#include <exception>
#include <future>
#include <thread>

#include "core/SessionError.h"

namespace quillbox {
namespace {

constexpr int kWaitSliceMs = 20;

[[noreturn]] void refuseSetting(const QString& why) {
    throw SessionFailure(
        errorWithText(errors::kInvalidProcedureCall,
                      errorDetail(QT_TRANSLATE_NOOP("SessionError", "PACS settings: %1"), {why})));
}

quint16 checkedPort(qint32 port, const QString& key) {
    if (port < 1 || port > 65535) {
        refuseSetting(key + QStringLiteral(" is not a port from 1 to 65535"));
    }
    return static_cast<quint16>(port);
}

RetrieveMethod methodNamed(const QString& name) {
    const QString lower = name.trimmed().toLower();
    // A blank or missing Retrieve key means Auto, so settings that never set it still give a node.
    if (lower.isEmpty() || lower == QStringLiteral("auto")) {
        return RetrieveMethod::Auto;
    }
    if (lower == QStringLiteral("get") || lower == QStringLiteral("c-get")) {
        return RetrieveMethod::Get;
    }
    if (lower == QStringLiteral("move") || lower == QStringLiteral("c-move")) {
        return RetrieveMethod::Move;
    }
    refuseSetting(QStringLiteral("Retrieve \"") + name +
                  QStringLiteral("\" is none of Auto, Get and Move"));
}

}  // namespace

quint16 ownStoragePort(const SessionSettings& settings) {
    return checkedPort(settings.OwnPort, QStringLiteral("[DICOM] OwnPort"));
}

PacsNode pacsNodeOf(const SessionSettings& settings) {
    PacsNode node;
    node.pacs.host = settings.PacsHost.trimmed();
    if (node.pacs.host.isEmpty()) {
        refuseSetting(QStringLiteral("no PACS is set (Host in [PACS])"));
    }
    node.pacs.port = checkedPort(settings.PacsPort, QStringLiteral("[PACS] Port"));
    node.pacs.calledAeTitle = settings.PacsAETitle;
    node.pacs.callingAeTitle = settings.OwnAETitle;
    // A timeout of zero or less becomes one second, e.g. -5 gives 1.
    node.pacs.timeoutSeconds = std::max(1, settings.DicomTimeout);
    if (const std::optional<QString> problem = destinationProblem(node.pacs)) {
        refuseSetting(*problem);
    }
    // The own port is checked even when the method is Get, so a bad OwnPort refuses the node
    // either way.
    node.ownPort = ownStoragePort(settings);
    node.method = methodNamed(settings.PacsRetrieve);
    return node;
}

void runBesideCaller(const std::function<void()>& body, const std::function<void()>& whileWaiting,
                     std::atomic<bool>& stop) {
    std::packaged_task<void()> task(body);
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    std::exception_ptr callerFailure;
    while (done.wait_for(std::chrono::milliseconds(kWaitSliceMs)) != std::future_status::ready) {
        // Once whileWaiting has thrown, or when it is empty, the loop only waits for the body;
        // whileWaiting is not called again.
        if (callerFailure || !whileWaiting) {
            continue;
        }
        try {
            whileWaiting();
        } catch (...) {
            callerFailure = std::current_exception();
            stop = true;
        }
    }
    // The worker is joined before any exception leaves, so the body may hold references into the
    // caller's frame.
    worker.join();
    // A caller failure wins over a body failure; the body's exception, if any, is dropped with the
    // future.
    if (callerFailure) {
        std::rethrow_exception(callerFailure);
    }
    done.get();
}

bool isValidUid(const QString& uid) {
    static const QRegularExpression form(QStringLiteral("^[0-9]+(\\.[0-9]+)*$"));
    // "1.2.840" passes; "1..2", ".1", "1.2." and texts over 64 characters do not.
    return !uid.isEmpty() && uid.size() <= 64 && form.match(uid).hasMatch();
}

void requireStudyUid(const QString& uid) {
    if (!isValidUid(uid)) {
        throw SessionFailure(errorWithText(
            errors::kInvalidProcedureCall,
            errorDetail(QT_TRANSLATE_NOOP("SessionError", "\"%1\" is no study instance UID"),
                        {uid})));
    }
}

}  // namespace quillbox
