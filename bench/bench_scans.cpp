#include <QTextStream>
#include <map>
#include <stdexcept>

#include "BenchRegistry.h"
#include "kit/ScanImages.h"

namespace {

// make-scans DIR COUNT [ct|ct-signed|mr]: one series of COUNT slices shaped as real scans are (see
// tests/kit/ScanImages.h for how), the data of the compression benchmarks.
int makeScans(const QStringList& args) {
    if (args.size() < 2 || args.size() > 3) {
        return 2;
    }
    using quillbox::test::ScanKind;
    const QString kind = args.value(2, QStringLiteral("ct"));
    const std::map<QString, ScanKind> kinds = {{QStringLiteral("ct"), ScanKind::Ct},
                                               {QStringLiteral("ct-signed"), ScanKind::CtSigned},
                                               {QStringLiteral("mr"), ScanKind::Mr}};
    const auto chosen = kinds.find(kind);
    if (chosen == kinds.end()) {
        return 2;
    }
    try {
        quillbox::test::writeScanSeries(args.at(0), chosen->second, args.at(1).toInt(), kind);
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << '\n';
        return 1;
    }
    return 0;
}

const quillbox::bench::RegisterBench registration(QStringLiteral("make-scans"), makeScans);

}  // namespace
