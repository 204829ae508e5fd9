/*
 * Drives the application settings dialog through the real main window against a running Orthanc
 * fixture. A ModalAnswerer fills the DICOM destination fields, presses Test twice and then OK, all
 * while the dialog is modal. Afterwards the stored [DICOM] group is read back from the temporary
 * home. testAnswer treats the Test button turning enabled again as the sign that the echo
 * finished, so both answers are captured before OK closes the dialog.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "core/ProgramPaths.h"
#include "core/SettingsStore.h"
#include "kit/DicomReceivers.h"
#include "kit/TempHome.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;

// Reads straight from the settings store of the temporary home rather than from the dialog, so the
// checks see only what OK wrote; the OwnAETitle check relies on an unwritten key coming back
// empty.
QString dicomSetting(const test::TempHome& home, const char* key) {
    const ProgramPaths paths(home.home());
    return SettingsStore(paths).ReadSetting(QStringLiteral("DICOM"), QString::fromLatin1(key));
}

// What "Test" answers for the values typed (not yet saved), once it has answered.
QString testAnswer(QWidget& dialog) {
    auto* test = dialog.findChild<QPushButton*>(QStringLiteral("cmdDicomTest"));
    auto* answer = dialog.findChild<QLabel*>(QStringLiteral("lblDicomTest"));
    // A missing widget marks the test failed but still returns an empty answer, so the later
    // contains() checks fail with the text shown.
    if (test == nullptr || answer == nullptr) {
        ADD_FAILURE() << "no Test button or answer";
        return {};
    }
    test->click();
    // The button counts as busy while disabled. Polling with qWait keeps the event loop running so
    // the echo can complete, and the 20-second limit keeps a hung association from blocking the
    // test; on timeout, whatever the label shows is returned.
    const QDeadlineTimer deadline(20000);
    while (!test->isEnabled() && !deadline.hasExpired()) {
        QTest::qWait(20);
    }
    return answer->text();
}

// "Test" sends a C-ECHO with the fields as typed and says how it went; OK stores the group
// in [DICOM].
TEST(DicomSettingsDialog, TestAnswersInWordsAndOkStoresTheDestination) {
    test::TempHome home;
    test::OrthancFixture orthanc(home.scratch() + QStringLiteral("/orthanc"),
                                 QStringLiteral("ORTHANC"));
    ASSERT_TRUE(orthanc.isReady());
    const auto window = test::openMainWindow();
    ModalAnswerer person;
    QString refused;
    QString answered;
    // Everything must happen inside this callback because the dialog is modal; the checks after
    // the menu trigger run only once OK has closed it.
    person.expect(QStringLiteral("frmAppSettings"), [&](QWidget* dialog) {
        ModalAnswerer::all(
            {ModalAnswerer::setText(QStringLiteral("txtDicomHost"), QStringLiteral("127.0.0.1")),
             ModalAnswerer::setText(QStringLiteral("txtDicomPort"),
                                    QString::number(orthanc.dicomPort())),
             ModalAnswerer::setText(QStringLiteral("txtDicomAETitle"),
                                    QStringLiteral("NOTORTHANC"))})(dialog);
        // The first echo uses a called AE title the server does not know, to see the refusal in
        // words; the second uses the fixture's own title and should succeed.
        refused = testAnswer(*dialog);
        ModalAnswerer::setText(QStringLiteral("txtDicomAETitle"),
                               QStringLiteral("ORTHANC"))(dialog);
        answered = testAnswer(*dialog);
        ModalAnswerer::press(QStringLiteral("cmdOK"))(dialog);
    });
    window->findChild<QAction*>(QStringLiteral("mnuAppSet"))->trigger();

    EXPECT_TRUE(refused.contains(QStringLiteral("called AE title NOTORTHANC not recognised")))
        << refused.toStdString();
    EXPECT_TRUE(answered.contains(QStringLiteral("succeeded"))) << answered.toStdString();
    EXPECT_EQ(dicomSetting(home, "DestinationHost"), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dicomSetting(home, "DestinationPort"), QString::number(orthanc.dicomPort()));
    EXPECT_EQ(dicomSetting(home, "DestinationAETitle"), QStringLiteral("ORTHANC"));
    // Still the default: not written, so a later default or site value still reaches it.
    EXPECT_TRUE(dicomSetting(home, "OwnAETitle").isEmpty());
}

}  // namespace
}  // namespace quillbox
