// quillbox: the window front end. An optional folder on the command line lists its files
// in the tree at start.
#include <QApplication>

#include "ui/EntryRoutine.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillbox"));
    const std::unique_ptr<quillbox::frmTest> window =
        quillbox::startMainWindow(QApplication::arguments().mid(1));
    return QApplication::exec();
}
