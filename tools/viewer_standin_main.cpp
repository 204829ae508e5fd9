// quillbox-viewer-standin: a local image viewer for tests and demonstrations.
//   create FOLDER --port N [--aet TITLE] [--refuse]   make a viewer folder
//   catalogue FOLDER FILE                             file one received image (storescp calls this)
//   fill FOLDER FILE...                               copy DICOM files into the folder's catalogue
#include <QCoreApplication>
#include <QTextStream>
#include <exception>

#include "StandInViewer.h"

namespace {

int usage(QTextStream& err) {
    err << "usage: quillbox-viewer-standin create FOLDER --port N [--aet TITLE] [--refuse]\n"
           "       quillbox-viewer-standin catalogue FOLDER FILE\n"
           "       quillbox-viewer-standin fill FOLDER FILE...\n";
    return 2;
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
        if (command == QLatin1String("create")) {
            quillbox::standin::ViewerOptions options;
            options.cataloguingTool = QCoreApplication::applicationFilePath();
            for (qsizetype i = 0; i < args.size(); ++i) {
                const QString& option = args.at(i);
                if (option == QLatin1String("--port") && i + 1 < args.size()) {
                    options.port = args.at(++i).toUShort();
                } else if (option == QLatin1String("--aet") && i + 1 < args.size()) {
                    options.aeTitle = args.at(++i);
                } else if (option == QLatin1String("--refuse")) {
                    options.refuse = true;
                } else {
                    return usage(err);
                }
            }
            if (options.port == 0) {
                return usage(err);
            }
            quillbox::standin::createViewerFolder(folder, options);
        } else if (command == QLatin1String("catalogue") && args.size() == 1) {
            quillbox::standin::catalogueImage(folder, args.front(), false);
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
