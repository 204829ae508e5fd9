// "From PACS" in the window: Orthanc as the PACS in a network of the test's own, the person
// scripted.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QTreeWidget>

#include "ModalAnswerer.h"
#include "UiKit.h"
#include "kit/DicomReceivers.h"
#include "kit/PrivateNetwork.h"
#include "kit/StandInViewerFixture.h"
#include "ui/frmTest.h"

namespace quillbox {
namespace {

using test::ModalAnswerer;

// Two studies of patients named alike in Orthanc, and the station's settings pointing at it;
// returns the UID of Jane's study of two images.
QString loadPacs(const test::TempHome& home, const test::OrthancFixture& orthanc) {
    const QString jane = test::newTestUid();
    for (int i = 0; i < 2; ++i) {
        test::CtImageOptions options =
            test::smallImage(QStringLiteral("DOE^JANE"), QStringLiteral("PID-1"), jane);
        options.pixelSeed = quint32(i + 1);
        EXPECT_TRUE(orthanc.upload(
            test::writeCtImage(home.scratch() + QStringLiteral("/jane%1.dcm").arg(i), options)
                .path));
    }
    EXPECT_TRUE(orthanc.upload(
        test::writeCtImage(home.scratch() + QStringLiteral("/john.dcm"),
                           test::smallImage(QStringLiteral("DOE^JOHN"), QStringLiteral("PID-2"),
                                            test::newTestUid()))
            .path));
    const std::pair<const char*, QString> settings[] = {
        {"Host", QStringLiteral("127.0.0.1")},
        {"Port", QString::number(orthanc.dicomPort())},
        {"AETitle", QStringLiteral("TESTPACS")},
    };
    for (const auto& [key, value] : settings) {
        test::writeSetting(home, QString::fromLatin1(key), value, QStringLiteral("PACS"));
    }
    test::writeSetting(home, QStringLiteral("OwnAETitle"), QStringLiteral("QUILLBOX"),
                       QStringLiteral("DICOM"));
    return jane;
}

// Searching lists the matching study with its series on expansion; retrieving the checked
// study puts its images on the UPLOADS list, grouped as folder files are.
TEST(FromPacsWindow, SearchListsStudiesAndRetrievedOnesJoinTheUploadList) {
    const QString why = test::enterPrivateNetwork();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    test::TempHome home;
    const quint16 stationPort = test::freeLoopbackPort();
    test::OrthancFixture orthanc(
        home.scratch() + QStringLiteral("/orthanc"), QStringLiteral("TESTPACS"),
        test::OrthancFixture::Station{QStringLiteral("QUILLBOX"), stationPort});
    ASSERT_TRUE(orthanc.isReady());
    const QString jane = loadPacs(home, orthanc);
    const auto window = test::openMainWindow();

    ModalAnswerer person;
    QStringList listed;
    int seriesShown = -1;
    person.expect(QStringLiteral("dlgFromPacs"), [&](QWidget* dialog) {
        ModalAnswerer::all(
            {ModalAnswerer::setText(QStringLiteral("txtPatient"), QStringLiteral("DOE^J*")),
             ModalAnswerer::setText(QStringLiteral("txtPatientId"), QStringLiteral("PID-1")),
             ModalAnswerer::press(QStringLiteral("cmdSearch"))})(dialog);
        auto* studies = dialog->findChild<QTreeWidget*>(QStringLiteral("tvStudies"));
        for (int i = 0; i < studies->topLevelItemCount(); ++i) {
            listed << studies->topLevelItem(i)->text(0);
        }
        if (studies->topLevelItemCount() == 1) {
            QTreeWidgetItem* study = studies->topLevelItem(0);
            study->setExpanded(true);
            seriesShown = study->childCount();
            study->setCheckState(0, Qt::Checked);
        }
        ModalAnswerer::press(QStringLiteral("cmdRetrieve"))(dialog);
    });
    window->findChild<QAction*>(QStringLiteral("mnuFromPacs"))->trigger();

    EXPECT_EQ(listed, QStringList{QStringLiteral("DOE^JANE")});
    EXPECT_EQ(seriesShown, 2);  // the factory's images each have a series of their own
    const QString folder = home.path(QStringLiteral("Temp/PACS/")) + jane;
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
    const QStringList keys = test::treeKeys(*window);
    EXPECT_EQ(keys.filter(folder).size(), 2) << keys.join(u'\n').toStdString();
}

}  // namespace
}  // namespace quillbox
