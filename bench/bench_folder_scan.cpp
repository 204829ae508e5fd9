#include <QDir>
#include <QSet>
#include <QTextStream>
#include <stdexcept>

#include "BenchRegistry.h"
#include "kit/DicomFactory.h"
#include "upload/DicomHeaders.h"
#include "upload/SourceFolders.h"

namespace {

// make-tree DIR COUNT: COUNT small images of 40 patients, each with 3 studies of 2 series, in
// folders nested four deep, as a disc or an archive export brings them.
int makeTree(const QStringList& args) {
    if (args.size() != 2) {
        return 2;
    }
    const int count = args.at(1).toInt();
    std::vector<QString> studies;
    std::vector<QString> series;
    for (int i = 0; i < 40 * 3 * 2; ++i) {
        studies.push_back(quillbox::test::newTestUid());
        series.push_back(quillbox::test::newTestUid());
    }
    quillbox::test::CtImageOptions options;
    options.rows = options.columns = 16;
    try {
        for (int i = 0; i < count; ++i) {
            const int group = i % int(series.size());
            options.patientId = QStringLiteral("PAT-%1").arg(group / 6);
            options.studyInstanceUid = studies.at(size_t(group / 2));
            options.seriesInstanceUid = series.at(size_t(group));
            options.pixelSeed = quint32(i);
            const QString folder = QStringLiteral("%1/p%2/s%3/x%4")
                                       .arg(args.at(0))
                                       .arg(group / 6)
                                       .arg(group / 2)
                                       .arg(group);
            QDir().mkpath(folder);
            quillbox::test::writeCtImage(folder + QStringLiteral("/im%1.dcm").arg(i), options);
        }
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    return 0;
}

// folder-scan DIR: what free file mode does with a folder, without drawing: find its DICOM
// files by content, read their headers, count the patients, studies and series.
int folderScan(const QStringList& args) {
    if (args.size() != 1) {
        return 2;
    }
    const quillbox::SourceScan scan = quillbox::readSources({args.front()});
    QSet<QString> patients;
    QSet<QString> studies;
    QSet<QString> series;
    for (const quillbox::DicomHeaderSummary& header : quillbox::readDicomHeaders(scan.files)) {
        patients.insert(header.patientId);
        studies.insert(header.studyUid);
        series.insert(header.seriesUid);
    }
    QTextStream(stdout) << scan.files.size() << " images, " << patients.size() << " patients, "
                        << studies.size() << " studies, " << series.size() << " series\n";
    return scan.files.isEmpty() ? 1 : 0;
}

const quillbox::bench::RegisterBench makeRegistration(QStringLiteral("make-tree"), makeTree);
const quillbox::bench::RegisterBench scanRegistration(QStringLiteral("folder-scan"), folderScan);

}  // namespace
