/*
 * Builds a session-free environment for pipeline tests. The constructor derives the program paths
 * from the temporary home, creates the working folders and loads the settings. context() then
 * bundles the kit's members, with the kit itself as the event sink that records progress.
 */
#include "kit/SessionKit.h"

#include <QDir>

namespace quillbox::test {

// Members initialise in declaration order, so home exists before paths. The log's lambdas read
// settings.Debug and append to traces through this, so they see later changes to the kit.
SessionKit::SessionKit(const QString& programSubfolder)
    : paths(programSubfolder.isEmpty() ? home.home() : home.home() + u'/' + programSubfolder),
      store(paths),
      log(
          paths, [this] { return settings.Debug; },
          [this](const QString& message) { traces << message; }) {
    for (const char* folder : {"Downloads", "Logs", "Temp"}) {
        QDir(paths.root()).mkpath(QString::fromLatin1(folder));
    }
    // Loaded only after the working folders exist.
    store.load(settings, values);
}

SessionContext SessionKit::context() {
    return SessionContext{paths, settings, values, store, log, ui, *this};
}

QString SessionKit::errorLog() const {
    return QString::fromLatin1(readAll(paths.file(QStringLiteral("Logs/Error.log"))));
}

void SessionKit::raiseSendProgress(qint32 current, qint32 total) {
    sendProgress.emplace_back(current, total);
}

void SessionKit::raiseZipProgress(qint32 count, const QString& message) {
    zipProgress.emplace_back(count, message);
}

}  // namespace quillbox::test
