#include "upload/DicomHeaders.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <QFile>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/DicomFileCheck.h"
#include "platform/DicomToolkitLog.h"

namespace quillbox {
namespace {

QString text(DcmItem& item, const DcmTagKey& tag) {
    OFString value;
    item.findAndGetOFString(tag, value);
    return QString::fromUtf8(value.c_str()).trimmed();
}

// Only for a file checkDicomFile let through: the toolkit's reader trusts lengths and recurses.
DicomHeaderSummary readCheckedWithToolkit(const QString& path) {
    DicomHeaderSummary summary;
    summary.path = path;
    DcmFileFormat file;
    // Values above 4 KiB are left on disc until asked for; nothing after them is parsed.
    constexpr Uint32 kLargeValue = 4096;
    // Stopping before the pixel data makes the toolkit warn once per file; a summary of the
    // header has nothing to say about what it did not read, so the lines are dropped here.
    const ToolkitLogCapture quiet;
    const OFCondition status =
        file.loadFileUntilTag(OFFilename(QFile::encodeName(path).constData()), EXS_Unknown,
                              EGL_noChange, kLargeValue, ERM_autoDetect, DCM_PixelData);
    if (status.bad()) {
        summary.refusal = QString::fromLocal8Bit(status.text());
        return summary;
    }
    DcmDataset& data = *file.getDataset();
    // Names in Latin-1 or another set read right; a set the toolkit cannot convert keeps
    // its bytes, shown as well as UTF-8 can.
    data.convertToUTF8();
    summary.readable = true;
    summary.patientName = text(data, DCM_PatientName);
    summary.patientId = text(data, DCM_PatientID);
    summary.studyUid = text(data, DCM_StudyInstanceUID);
    summary.studyDate = text(data, DCM_StudyDate);
    summary.studyDescription = text(data, DCM_StudyDescription);
    summary.seriesUid = text(data, DCM_SeriesInstanceUID);
    summary.seriesNumber = text(data, DCM_SeriesNumber);
    summary.seriesDescription = text(data, DCM_SeriesDescription);
    summary.modality = text(data, DCM_Modality);
    return summary;
}

// Every reading of a header, quick or not, begins here: a file nested too deep or damaged
// would crash the toolkit's reader, and a file the quick walk reads must be one the toolkit
// would read too.
std::optional<DicomHeaderSummary> refusedByCheck(const QString& path) {
    const DicomFileCheck check = checkDicomFile(path);
    if (check.readable()) {
        return std::nullopt;
    }
    DicomHeaderSummary summary;
    summary.path = path;
    summary.refusal = check.reason;
    return summary;
}

}  // namespace

DicomHeaderSummary readDicomHeaderWithToolkit(const QString& path) {
    if (std::optional<DicomHeaderSummary> refused = refusedByCheck(path)) {
        return *std::move(refused);
    }
    return readCheckedWithToolkit(path);
}

DicomHeaderSummary readDicomHeader(const QString& path) {
    if (std::optional<DicomHeaderSummary> refused = refusedByCheck(path)) {
        return *std::move(refused);
    }
    if (std::optional<DicomHeaderSummary> quick = readDicomHeaderQuickly(path)) {
        return *std::move(quick);
    }
    return readCheckedWithToolkit(path);
}

std::vector<DicomHeaderSummary> readDicomHeaders(const QStringList& paths) {
    std::vector<DicomHeaderSummary> summaries(static_cast<size_t>(paths.size()));
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        for (qsizetype i = next++; i < paths.size(); i = next++) {
            summaries[static_cast<size_t>(i)] = readDicomHeader(paths.at(i));
        }
    };
    const int helpers = std::clamp(QThread::idealThreadCount(), 1, 8) - 1;
    std::vector<std::thread> threads;
    for (int i = 0; i < helpers && i + 1 < paths.size(); ++i) {
        threads.emplace_back(work);
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
    return summaries;
}

}  // namespace quillbox
