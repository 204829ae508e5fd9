/*
 * Fills the image browser's tree from a list of files, grouping readable DICOM files under
 * patient, study and series nodes built from their headers. Unreadable files go at the top level.
 * add starts a worker that reads headers in batches and appends them to a mutex-guarded Shared
 * buffer. Meanwhile the calling thread waits on it, takes whatever is pending, adds it through
 * addBatch and calls serve after each round. It stops once the worker has set done and nothing is
 * left.
 */
#include "ui/FreeFileTree.h"

#include <QCoreApplication>
#include <QDate>
#include <QLocale>
#include <QMutex>
#include <QThread>
#include <QTreeWidgetItem>
#include <QWaitCondition>
#include <memory>

#include "core/SessionError.h"
#include "ui/BrowserIcons.h"
#include "ui/ImageBrowser.h"

namespace quillbox {
namespace {

// Files read per hand-over to the window: large enough to keep the cores busy, small enough
// that the tree grows visibly.
constexpr qsizetype kBatchSize = 256;
// The longest a round waits for a batch, so serve still runs while a slow batch is being read.
constexpr unsigned long kServeEveryMs = 20;

// What the worker has read and not yet handed over.
struct Shared {
    // Guards every other field; the worker appends to pending, the window thread swaps it out, and
    // done is set once after the last batch.
    QMutex mutex;
    QWaitCondition ready;
    std::vector<DicomHeaderSummary> pending;
    bool done = false;
};

QString patientText(const DicomHeaderSummary& image) {
    QString name = image.patientName;
    // '^' separates the parts of a DICOM person name, so "DOE^JOHN" shows as "DOE, JOHN".
    name.replace(u'^', QStringLiteral(", "));
    if (name.isEmpty()) {
        name = QCoreApplication::translate("FreeFileTree", "(no name)");
    }
    return image.patientId.isEmpty() ? name : name + QStringLiteral(" (") + image.patientId + u')';
}

QString studyText(const DicomHeaderSummary& image) {
    // DICOM dates read as yyyyMMdd; an empty or malformed date shows "(no date)".
    const QDate date = QDate::fromString(image.studyDate, QStringLiteral("yyyyMMdd"));
    QString text = date.isValid() ? QLocale().toString(date, QLocale::ShortFormat)
                                  : QCoreApplication::translate("FreeFileTree", "(no date)");
    if (!image.studyDescription.isEmpty()) {
        text += u' ' + image.studyDescription;
    }
    return text;
}

QString seriesText(const DicomHeaderSummary& image, int count) {
    QString text = image.modality.isEmpty() ? QCoreApplication::translate("FreeFileTree", "Series")
                                            : image.modality;
    if (!image.seriesNumber.isEmpty()) {
        text += u' ' + image.seriesNumber;
    }
    if (!image.seriesDescription.isEmpty()) {
        text += u' ' + image.seriesDescription;
    }
    // Example: modality CT, series 3, description Chest and 12 files give "CT 3 Chest (12
    // images)".
    return text + QStringLiteral(" (%1 %2)")
                      .arg(count)
                      .arg(count == 1 ? QCoreApplication::translate("FreeFileTree", "image")
                                      : QCoreApplication::translate("FreeFileTree", "images"));
}

}  // namespace

FreeFileTree::FreeFileTree(ImageBrowser& browser, std::function<void()> serve)
    : browser_(browser), serve_(std::move(serve)) {}

// An existing node for the key is returned unchanged, so every later file of a group reuses it and
// its text stays as first set.
QTreeWidgetItem* FreeFileTree::group(QTreeWidgetItem* parent, const QString& key,
                                     const QString& text) {
    if (QTreeWidgetItem* existing = browser_.node(key)) {
        return existing;
    }
    QTreeWidgetItem* item = browser_.addNode(parent, key, text, kCollapsedIcon, NodeKind::Patient);
    return item;
}

void FreeFileTree::addImage(const DicomHeaderSummary& image) {
    // Each key embeds its parent's key, so equal study or series UIDs under different patients
    // stay apart. Without a UID, the study falls back to its date text and the series to its
    // modality.
    const QString patientKey =
        QStringLiteral("PATIENT\n") + image.patientName + u'\n' + image.patientId;
    const QString studyKey = QStringLiteral("STUDY\n") + patientKey + u'\n' +
                             (image.studyUid.isEmpty() ? studyText(image) : image.studyUid);
    const QString seriesKey = QStringLiteral("SERIES\n") + studyKey + u'\n' +
                              (image.seriesUid.isEmpty() ? image.modality : image.seriesUid);
    QTreeWidgetItem* patient = group(nullptr, patientKey, patientText(image));
    QTreeWidgetItem* study = group(patient, studyKey, studyText(image));
    QTreeWidgetItem* series = group(study, seriesKey, QString());
    // A path already present is skipped before counting, so naming a file twice does not raise its
    // series' count.
    if (browser_.node(QStringLiteral("IMAGE") + image.path) != nullptr) {
        return;  // in the tree already
    }
    browser_.addFileNode(series, image.path);
    // Counted per series key, and the label is rewritten with each new image.
    const int count = ++imagesInSeries_[seriesKey];
    series->setText(0, seriesText(image, count));
}

void FreeFileTree::addBatch(const std::vector<DicomHeaderSummary>& batch) {
    for (const DicomHeaderSummary& file : batch) {
        try {
            if (file.readable) {
                addImage(file);
            } else if (browser_.node(QStringLiteral("IMAGE") + file.path) == nullptr) {
                browser_.addFileNode(nullptr, file.path);
            }
        } catch (const SessionFailure&) {
            // Gone since it was listed: its node stays without size and date, as a file
            // named on its own would.
        }
    }
}

void FreeFileTree::add(const QStringList& files) {
    auto shared = std::make_shared<Shared>();
    // The worker holds copies of the list and the shared pointer, so Shared lives as long as
    // either side needs it.
    std::unique_ptr<QThread> reader(QThread::create([files, shared] {
        for (qsizetype first = 0; first < files.size(); first += kBatchSize) {
            std::vector<DicomHeaderSummary> batch = readDicomHeaders(files.mid(first, kBatchSize));
            // The lock is taken only to hand over a batch, never while headers are read.
            const QMutexLocker lock(&shared->mutex);
            for (DicomHeaderSummary& summary : batch) {
                shared->pending.push_back(std::move(summary));
            }
            shared->ready.wakeAll();
        }
        const QMutexLocker lock(&shared->mutex);
        shared->done = true;
        shared->ready.wakeAll();
    }));
    reader->start();
    for (bool done = false; !done;) {
        std::vector<DicomHeaderSummary> batch;
        {
            QMutexLocker lock(&shared->mutex);
            // Waits only when nothing is pending and the worker is still running; a new batch or
            // the 20 ms timeout ends the wait.
            if (shared->pending.empty() && !shared->done) {
                shared->ready.wait(&shared->mutex, kServeEveryMs);
            }
            batch.swap(shared->pending);
            // Ends only when done is set and this last swap found nothing, so the final batch is
            // still added.
            done = shared->done && batch.empty();
        }
        // Done outside the lock, so the worker keeps reading while the tree grows.
        addBatch(batch);
        // Runs after every round, empty ones included.
        if (serve_) {
            serve_();
        }
    }
    // The worker may have set done without having returned yet; waiting lets the unique_ptr
    // destroy a finished thread.
    reader->wait();
}

}  // namespace quillbox
