/*
 * md5file FILE: prints the digest quillbox::MD5File returns for FILE and exits 1 when that digest
 * comes back empty.
 */
#include <QTextStream>
#include <cstdio>

#include "BenchRegistry.h"
#include "support/Digest.h"

namespace {

int md5file(const QStringList& args) {
    if (args.size() != 1) {
        return 2;
    }
    const QString digest = quillbox::MD5File(args.front());
    QTextStream(stdout) << digest << '\n';
    return digest.isEmpty() ? 1 : 0;
}

const quillbox::bench::RegisterBench registration(QStringLiteral("md5file"), md5file);

}  // namespace
