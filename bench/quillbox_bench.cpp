// Our side of the benchmarks: one subcommand per benchmark, each doing exactly the work that
// bench/run times against the peer command.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <map>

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

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const std::map<QString, std::function<int(const QStringList&)>> commands = {
        {QStringLiteral("md5file"), md5file},
    };
    if (args.isEmpty() || !commands.contains(args.front())) {
        QTextStream(stderr) << "usage: quillbox-bench NAME ARGS...\n";
        return 2;
    }
    const QString name = args.takeFirst();
    return commands.at(name)(args);
}
