/*
 * Retrieves one study from a PACS on a worker thread. The worker offers C-GET, C-MOVE or both, as
 * node.method says. It uses C-GET when the PACS accepted it and the method allows it; otherwise it
 * uses C-MOVE, with a StorageReceiver listening on the own port. Every received image goes through
 * ImageFiler, and the results land in a shared RunState that the caller's thread polls for
 * progress. The PACS's final status decides whether retrieveStudy returns the report or throws.
 */
#include "viewer/PacsRetrieve.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <mutex>

#include "core/SessionError.h"
#include "viewer/ImageFiler.h"
#include "viewer/PacsScu.h"
#include "viewer/StorageReceiver.h"

namespace quillbox {
namespace {

const char* const kGetModel = UID_GETStudyRootQueryRetrieveInformationModel;
const char* const kMoveModel = UID_MOVEStudyRootQueryRetrieveInformationModel;

// What the worker learns, read by the caller's thread for its progress.
struct RunState {
    // The mutex guards report, which is written by the store handlers and by onFiled and counted
    // by the caller's thread; total is atomic and is read without the mutex.
    std::mutex mutex;
    RetrieveReport report;
    std::atomic<int> total{-1};

    void take(const FiledImage& filed) {
        const std::lock_guard lock(mutex);
        if (filed.refusal.isEmpty()) {
            // A path already listed is not added again, so an image sent twice counts once both in
            // files and in done.
            if (!report.files.contains(filed.path)) {
                report.files << filed.path;
            }
        } else {
            report.refused << filed.refusal;
        }
    }
    int done() {
        const std::lock_guard lock(mutex);
        return static_cast<int>(report.files.size() + report.refused.size());
    }
    void announced(const RetrieveResponse& response) {
        // Sums the four sub-operation counts; e.g. 7 remaining, 3 completed, 0 failed and 0
        // warning give 10. An answer whose counts sum to 0 keeps the earlier total.
        const int all = response.m_numberOfRemainingSubops + response.m_numberOfCompletedSubops +
                        response.m_numberOfFailedSubops + response.m_numberOfWarningSubops;
        if (all > 0) {
            total = all;
        }
    }
};

class RetrieveScu : public PacsScu {
  public:
    RetrieveScu(const PacsNode& node, std::atomic<bool>& stop, ImageFiler& filer, RunState& state)
        : PacsScu(node, stop), filer_(filer), state_(state) {
        // Images are written as they come off the network, never parsed in memory first.
        setStorageMode(DCMSCU_STORAGE_BIT_PRESERVING);
        setStorageDir(filer.folder().toStdString().c_str());
    }

  protected:
    // The toolkit would name the file after the UID the PACS announced; ours names it only
    // after the image's own UID has passed the checks.
    OFCondition handleSTORERequestFile(T_ASC_PresentationContextID* context, const OFString&,
                                       T_DIMSE_C_StoreRQ* request) override {
        const QString temporary = filer_.temporaryName();
        const OFCondition received =
            PacsScu::handleSTORERequestFile(context, temporary.toStdString().c_str(), request);
        if (received.good()) {
            // A refusal stays ours to report: a failure here would end the whole retrieval.
            state_.take(filer_.file(temporary));
        }
        // A PACS that sends no pending answers between images still hears the cancel here.
        cancelIfAsked(requestContext_);
        return received;
    }

    OFCondition handleCGETResponse(const T_ASC_PresentationContextID context,
                                   RetrieveResponse* response, OFBool& goOn) override {
        // Each C-GET answer updates the announced total before the base class handles it.
        state_.announced(*response);
        cancelIfAsked(context);
        return PacsScu::handleCGETResponse(context, response, goOn);
    }

    OFCondition handleMOVEResponse(const T_ASC_PresentationContextID context,
                                   RetrieveResponse* response, OFBool& goOn) override {
        state_.announced(*response);
        cancelIfAsked(context);
        return PacsScu::handleMOVEResponse(context, response, goOn);
    }

  public:
    // The store handler's own context belongs to the incoming store, so the C-GET context is kept
    // here for its cancel; it stays 0 under C-MOVE.
    void setRequestContext(T_ASC_PresentationContextID context) { requestContext_ = context; }

  private:
    T_ASC_PresentationContextID requestContext_ = 0;
    ImageFiler& filer_;
    RunState& state_;
};

// The last answer's status: success, or a warning when some images failed at the PACS.
void checkFinalStatus(const PacsNode& node, OFList<RetrieveResponse*>& responses, RunState& state,
                      bool stopped) {
    Uint16 status = 0xC000;
    for (RetrieveResponse* response : responses) {
        status = response->m_status;
        // failedAtPacs ends up holding the failed count of the last answer.
        state.report.failedAtPacs = response->m_numberOfFailedSubops;
        delete response;
    }
    responses.clear();
    // After a stop, the status is not judged; 0x0000 and 0xB000 return as well, so the report is
    // kept.
    if (stopped || status == 0x0000 || status == 0xB000) {
        return;
    }
    const QString pacs = QStringLiteral("the PACS ") + node.pacs.text();
    // 0xA801 gets its own text naming this station's AE title and port, which the PACS must know
    // for C-MOVE.
    const QString text = status == 0xA801
                             ? pacs +
                                   QStringLiteral(
                                       " refuses to send images to this station: it does not know "
                                       "the move destination ") +
                                   node.pacs.callingAeTitle +
                                   QStringLiteral(" (register it with port %1)").arg(node.ownPort)
                             : pacs + QStringLiteral(" answered the retrieval with status ") +
                                   dimseStatusText(status);
    throw SessionFailure(libraryError(ErrorOrigin::Dicom, status, text));
}

DcmDataset studyKeys(const QString& studyUid) {
    DcmDataset keys;
    keys.putAndInsertString(DCM_QueryRetrieveLevel, "STUDY");
    // Latin-1 loses nothing here, since studyUid has passed requireStudyUid and holds only digits
    // and dots.
    keys.putAndInsertString(DCM_StudyInstanceUID, studyUid.toLatin1().constData());
    return keys;
}

void moveInto(RetrieveScu& scu, T_ASC_PresentationContextID context, const PacsNode& node,
              const QString& studyUid, ImageFiler& filer, RunState& state) {
    ReceiverSettings settings;
    settings.aeTitle = node.pacs.callingAeTitle;
    settings.port = node.ownPort;
    settings.timeoutSeconds = node.pacs.timeoutSeconds;
    settings.onFiled = [&state](const FiledImage& filed) { state.take(filed); };
    // The receiver files into the same filer and state, so moved images count just like C-GET
    // ones.
    StorageReceiver receiver(settings, filer);
    // The receiver must be listening before the C-MOVE request goes out, because the PACS opens
    // its own association to it while the request is outstanding.
    receiver.start();
    DcmDataset keys = studyKeys(studyUid);
    OFList<RetrieveResponse*> responses;
    const OFCondition sent = scu.sendMOVERequest(
        context, node.pacs.callingAeTitle.toStdString().c_str(), &keys, &responses);
    // The receiver is stopped before the send's condition is checked, so the listener is down
    // whatever check decides.
    receiver.stop();
    scu.check(sent, QStringLiteral("a retrieval by C-MOVE"));
    checkFinalStatus(node, responses, state, scu.stopAsked());
}

void retrieveOnWorker(const PacsNode& node, const QString& studyUid, ImageFiler& filer,
                      RunState& state, std::atomic<bool>& stop) {
    RetrieveScu scu(node, stop, filer, state);
    // Auto proposes both models; Get proposes only C-GET with storage as receiver; Move proposes
    // only C-MOVE.
    if (node.method != RetrieveMethod::Move) {
        scu.proposeModel(kGetModel);
        scu.proposeStorageAsReceiver();
    }
    if (node.method != RetrieveMethod::Get) {
        scu.proposeModel(kMoveModel);
    }
    scu.open();
    const T_ASC_PresentationContextID get = scu.contextOf(kGetModel);
    const T_ASC_PresentationContextID move = scu.contextOf(kMoveModel);
    // Under Auto, C-GET wins when the PACS accepted it, and C-MOVE is the fallback.
    if (get != 0 && node.method != RetrieveMethod::Move) {
        state.report.method = QStringLiteral("C-GET");
        DcmDataset keys = studyKeys(studyUid);
        OFList<RetrieveResponse*> responses;
        scu.setRequestContext(get);
        const OFCondition sent = scu.sendCGETRequest(get, &keys, &responses);
        scu.check(sent, QStringLiteral("a retrieval by C-GET"));
        checkFinalStatus(node, responses, state, scu.stopAsked());
    } else if (move != 0) {
        state.report.method = QStringLiteral("C-MOVE");
        moveInto(scu, move, node, studyUid, filer, state);
    } else {
        scu.check(makeOFCondition(OFM_dcmnet, 2, OF_error,
                                  node.method == RetrieveMethod::Get
                                      ? "C-GET is not offered"
                                      : "neither C-GET nor C-MOVE is offered"),
                  QStringLiteral("a retrieval"));
    }
    scu.finish();
}

}  // namespace

RetrieveReport retrieveStudy(const PacsNode& node, const QString& studyUid, const QString& folder,
                             const RetrieveProgress& onProgress,
                             const std::function<void()>& whileWaiting) {
    requireStudyUid(studyUid);
    ImageFiler filer(folder);
    RunState state;
    std::atomic<bool> stop{false};
    // Because these start at -1, the first poll reports whenever onProgress is set, e.g. (0, -1)
    // before anything has arrived; later polls report only on a change.
    int shown = -1;
    int shownTotal = -1;
    const auto reportProgress = [&] {
        const int done = state.done();
        if (onProgress && (done != shown || state.total.load() != shownTotal)) {
            shown = done;
            shownTotal = state.total.load();
            onProgress(done, shownTotal);
        }
    };
    runBesideCaller([&] { retrieveOnWorker(node, studyUid, filer, state, stop); },
                    [&] {
                        reportProgress();
                        if (whileWaiting) {
                            whileWaiting();
                        }
                    },
                    stop);
    // One last report after the join shows the final counts, even when the last image arrived
    // between polls.
    reportProgress();
    // The worker has been joined by now, so state is no longer touched and the report can be moved
    // out.
    return std::move(state.report);
}

}  // namespace quillbox
