#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "viewer/ImageFiler.h"

namespace quillbox {

struct ReceiverSettings {
    QString aeTitle;  // the called AE title this station answers to
    quint16 port = 0;
    int timeoutSeconds = 30;
    // Whether a calling AE title from a peer address may store here; empty: everyone (only
    // for the answers to our own C-MOVE, which the PACS sends).
    std::function<bool(const QString& callingAeTitle, const QString& peerAddress)> accepts;
    // Called on the receiver's thread for each image filed or refused, in place of keeping it
    // for takeFiled(); it must be safe to call from there.
    std::function<void(const FiledImage&)> onFiled;
};

// A DICOM storage receiver on this station's own port, serving associations one after the
// other on a thread of its own. Images go through `filer`, which must outlive it. Associations
// from callers `accepts` refuses are rejected at once (calling AE title not recognised).
class StorageReceiver {
  public:
    StorageReceiver(ReceiverSettings settings, ImageFiler& filer);
    ~StorageReceiver();  // stops and waits for the thread
    StorageReceiver(const StorageReceiver&) = delete;
    StorageReceiver& operator=(const StorageReceiver&) = delete;

    // Opens the port and starts serving; throws SessionFailure when the port cannot be had
    // (in use, or below 1024 without the right).
    void start();
    // Ends after the running association, within about a second.
    void stop();

    // What was filed or refused since the last call, in the order it came.
    std::vector<FiledImage> takeFiled();
    // The associations refused since the last call ("AE from address").
    QStringList takeRefusals();

  private:
    class Scp;
    std::unique_ptr<Scp> scp_;
};

}  // namespace quillbox
