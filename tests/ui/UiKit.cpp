#include "UiKit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"
#include "kit/StandInViewerFixture.h"
#include "ui/frmTest.h"

namespace quillbox::test {

namespace {

std::unique_ptr<frmTest> showAndActivate(std::unique_ptr<frmTest> window) {
    window->show();
    window->activateWindow();
    QApplication::processEvents();
    // If the window is still not active after the pending events ran, Form_Activate is called
    // directly so its activation work still happens once.
    if (!window->isActiveWindow()) {
        window->Form_Activate();
    }
    return window;
}

}  // namespace

std::unique_ptr<frmTest> openMainWindow() {
    return showAndActivate(std::make_unique<frmTest>());
}

std::unique_ptr<frmTest> openStationWindow(const TempHome& home, SessionSettings& settings) {
    return showAndActivate(std::make_unique<frmTest>(home.home(), settings));
}

std::vector<WrittenImage> fillViewer(const QString& viewerFolder, const QString& scratch,
                                     const std::vector<CtImageOptions>& images) {
    std::vector<WrittenImage> written;
    // Images are written as catalogue-0.dcm, catalogue-1.dcm and so on in the order given. Their
    // paths follow "fill" and the viewer folder as arguments.
    QStringList arguments{QStringLiteral("fill"), viewerFolder};
    for (size_t i = 0; i < images.size(); ++i) {
        written.push_back(
            writeCtImage(scratch + QStringLiteral("/catalogue-%1.dcm").arg(i), images[i]));
        arguments << written.back().path;
    }
    QProcess fill;
    fill.start(standInViewerProgram(), arguments);
    // Waits up to 60 s. A timeout or a non-zero exit fails the test with the program's error
    // output attached, but the written images are still returned.
    EXPECT_TRUE(fill.waitForFinished(60000));
    EXPECT_EQ(fill.exitCode(), 0) << fill.readAllStandardError().toStdString();
    return written;
}

CtImageOptions smallImage(const QString& patientName, const QString& patientId,
                          const QString& studyUid) {
    CtImageOptions options;
    options.patientName = patientName;
    options.patientId = patientId;
    options.studyInstanceUid = studyUid;
    options.rows = 8;
    options.columns = 6;
    options.privateAttributes = false;
    options.otherPatientIds = false;
    return options;
}

QStringList texts(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items) {
        list << QString::fromUtf8(item);
    }
    return list;
}

QStringList treeKeys(const frmTest& window) {
    QStringList keys;
    // The window is only read; the cast lets the accessor be called through the const reference.
    auto& browser = const_cast<frmTest&>(window).browser();
    // The iterator walks every level depth-first in display order, so a parent's key comes before
    // its children's.
    for (QTreeWidgetItemIterator it(browser.tree()); *it != nullptr; ++it) {
        keys << (*it)->data(0, kNodeKeyRole).toString();
    }
    return keys;
}

}  // namespace quillbox::test
