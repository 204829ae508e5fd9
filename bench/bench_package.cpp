#include <QDir>
#include <QTextStream>
#include <cstdio>
#include <stdexcept>

#include "BenchRegistry.h"
#include "kit/DicomFactory.h"

namespace {

// make-ct DIR COUNT: one CT series of COUNT 512x512 16-bit images of one patient, the data
// of the package benchmarks.
int makeCt(const QStringList& args) {
    if (args.size() != 2) {
        return 2;
    }
    const QDir dir(args.at(0));
    const int count = args.at(1).toInt();
    QDir().mkpath(dir.path());
    quillbox::test::CtImageOptions options;
    options.studyInstanceUid = quillbox::test::newTestUid();
    options.seriesInstanceUid = quillbox::test::newTestUid();
    try {
        for (int i = 1; i <= count; ++i) {
            options.pixelSeed = quint32(i);
            quillbox::test::writeCtImage(
                dir.filePath(QStringLiteral("ct%1.dcm").arg(i, 4, 10, QLatin1Char('0'))), options);
        }
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    return 0;
}

const quillbox::bench::RegisterBench registration(QStringLiteral("make-ct"), makeCt);

}  // namespace
