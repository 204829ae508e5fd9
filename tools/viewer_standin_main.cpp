// quillbox-viewer-standin: a local image viewer for tests and demonstrations.
//   create FOLDER --port N [--aet TITLE] [--refuse] [--response-delay MS]
//                                      make a viewer folder whose Viewer.exe runs `serve`
//   serve FOLDER --port N --aet TITLE [--refuse] [--response-delay MS]
//                                      the viewer's DICOM receiver (runs until ended)
//   fill FOLDER FILE...                copy DICOM files into the folder's catalogue
#include <QCoreApplication>
#include <QTextStream>
#include <exception>
#include <optional>

#include "StandInReceiver.h"
#include "StandInViewer.h"

namespace {

int usage(QTextStream& err) {
    err << "usage: quillbox-viewer-standin create FOLDER --port N [--aet TITLE] [--refuse]"
           " [--response-delay MS]\n"
           "       quillbox-viewer-standin serve FOLDER --port N --aet TITLE [--refuse]"
           " [--response-delay MS]\n"
           "       quillbox-viewer-standin fill FOLDER FILE...\n";
    return 2;
}

// The receiver options of `create` and `serve`; nullopt when an option is unknown or the port
// is missing.
std::optional<quillbox::standin::ViewerOptions> parseViewerOptions(const QStringList& args) {
    quillbox::standin::ViewerOptions options;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& option = args.at(i);
        const bool hasValue = i + 1 < args.size();
        if (option == QLatin1String("--port") && hasValue) {
            options.port = args.at(++i).toUShort();
        } else if (option == QLatin1String("--aet") && hasValue) {
            options.aeTitle = args.at(++i);
        } else if (option == QLatin1String("--response-delay") && hasValue) {
            options.responseDelayMs = args.at(++i).toInt();
        } else if (option == QLatin1String("--refuse")) {
            options.refuse = true;
        } else {
            return std::nullopt;
        }
    }
    if (options.port == 0) {
        return std::nullopt;
    }
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.size() < 2) {
        return usage(err);
    }
    const QString command = args.takeFirst();
    const QString folder = args.takeFirst();
    try {
        if (command == QLatin1String("create") || command == QLatin1String("serve")) {
            std::optional<quillbox::standin::ViewerOptions> options = parseViewerOptions(args);
            if (!options) {
                return usage(err);
            }
            if (command == QLatin1String("create")) {
                options->standInProgram = QCoreApplication::applicationFilePath();
                quillbox::standin::createViewerFolder(folder, *options);
            } else {
                quillbox::standin::runReceiver(folder, {options->port, options->aeTitle,
                                                        options->refuse, options->responseDelayMs});
            }
        } else if (command == QLatin1String("fill") && !args.isEmpty()) {
            for (const QString& file : args) {
                quillbox::standin::catalogueImage(folder, file, true);
            }
        } else {
            return usage(err);
        }
    } catch (const std::exception& error) {
        err << "quillbox-viewer-standin: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
