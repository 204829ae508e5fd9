// The picture the window shows of a blacked-out layout before anything is sent.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include "kit/DicomFactory.h"
#include "kit/SessionKit.h"
#include "ui/BlackoutPreviewDialog.h"
#include "upload/DicomAnonymizer.h"

namespace quillbox {
namespace {

constexpr int kRows = 32;
constexpr int kColumns = 48;
const QRect kBox(4, 4, 10, 6);

// A cleaned copy is drawn as it is, with the box outlined in red and black inside; a copy
// that cannot be read still shows the layout's shape with its boxes.
TEST(BlackoutPreview, ShowsTheCopyWithItsBoxesOutlined) {
    test::SessionKit kit;
    kit.settings.BurnedInAnnotation = QStringLiteral("Clean");
    kit.home.writeFile(QStringLiteral("Blackout.txt"),
                       "[Acme]\r\nManufacturer = Acme\r\nBox = 4, 4, 10, 6\r\n");
    test::CtImageOptions options;
    options.rows = kRows;
    options.columns = kColumns;
    options.extend = [](DcmItem& data) {
        data.putAndInsertString(DCM_Modality, "US");
        data.putAndInsertString(DCM_Manufacturer, "Acme");
    };
    const QString source =
        test::writeCtImage(kit.home.scratch() + QStringLiteral("/us.dcm"), options).path;
    const AnonymizeOutcome outcome = anonymizeDicomFile(source, anonymizeOptions(kit.context()));
    ASSERT_TRUE(outcome.cleaned) << (outcome.error ? outcome.error->description.toStdString() : "");

    struct Case {
        const char* name;
        QString copy;
        bool blackInside;  // the copy's own pixels are drawn
    };
    for (const Case& c :
         {Case{"cleaned copy", outcome.path, true},
          Case{"copy gone", kit.home.scratch() + QStringLiteral("/gone.dcm"), false}}) {
        SCOPED_TRACE(c.name);
        const BlackoutPreview layout{QStringLiteral("Acme"), c.copy, kRows, kColumns, {kBox}, 1};
        const QImage picture = BlackoutPreviewDialog::picture(layout, 320);
        ASSERT_EQ(picture.size(), QSize(kColumns, kRows));
        for (const QPoint& edge : {kBox.topLeft(), kBox.bottomRight(), QPoint(8, 4)}) {
            EXPECT_EQ(picture.pixelColor(edge), QColor(Qt::red)) << edge.x() << "," << edge.y();
        }
        const QColor inside = picture.pixelColor(8, 7);
        EXPECT_EQ(inside == QColor(Qt::black), c.blackInside) << inside.name().toStdString();
        const QColor outside = picture.pixelColor(30, 20);
        EXPECT_TRUE(outside.red() == outside.green() && outside.green() == outside.blue());
    }
}

}  // namespace
}  // namespace quillbox
