// Our side of the benchmarks: one registered subcommand per benchmark, each doing exactly
// the work that bench/run times against the peer command.
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

#include "BenchRegistry.h"

namespace quillbox::bench {

std::map<QString, BenchCommand>& benchCommands() {
    static std::map<QString, BenchCommand> commands;
    return commands;
}

RegisterBench::RegisterBench(const QString& name, BenchCommand command) {
    benchCommands().emplace(name, std::move(command));
}

}  // namespace quillbox::bench

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    const auto& commands = quillbox::bench::benchCommands();
    if (args.isEmpty() || !commands.contains(args.front())) {
        QTextStream err(stderr);
        err << "usage: quillbox-bench NAME ARGS...\nnames:";
        for (const auto& [name, command] : commands) {
            err << ' ' << name;
        }
        err << '\n';
        return 2;
    }
    const QString name = args.takeFirst();
    return commands.at(name)(args);
}
