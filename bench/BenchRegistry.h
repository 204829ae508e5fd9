#pragma once

#include <QStringList>
#include <functional>
#include <map>

namespace quillbox::bench {

// Our side of one benchmark: gets the arguments after its name, returns the exit status.
using BenchCommand = std::function<int(const QStringList&)>;

std::map<QString, BenchCommand>& benchCommands();

// Registers a command at start-up; define one per benchmark file:
//   static const quillbox::bench::RegisterBench reg(QStringLiteral("md5file"), md5file);
struct RegisterBench {
    RegisterBench(const QString& name, BenchCommand command);
};

}  // namespace quillbox::bench
