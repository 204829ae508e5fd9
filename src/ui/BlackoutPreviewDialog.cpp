/*
 * Builds the dialog checked before sending: a scrollable column with one caption and one picture
 * per layout, a warning above it, and Cancel and Send below. picture draws the copy's grey preview
 * into an RGB image, or a grey field of the layout's shape when there is none. It then outlines
 * each box in red, scaled from layout pixels to picture pixels. layoutView puts that picture under
 * a line with the rule, size and image count.
 */
#include "ui/BlackoutPreviewDialog.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "upload/PixelPreview.h"

namespace quillbox {
namespace {

// Longest side of each picture in pixels; larger copies are scaled down to it.
constexpr int kPictureSide = 320;

QWidget* layoutView(const BlackoutPreview& layout, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->addWidget(new QLabel(
        QCoreApplication::translate("BlackoutPreviewDialog", "%1: %2 x %3 pixels, %4 image(s)")
            .arg(layout.rule)
            .arg(layout.columns)
            .arg(layout.rows)
            .arg(layout.images),
        view));
    auto* picture = new QLabel(view);
    picture->setPixmap(QPixmap::fromImage(BlackoutPreviewDialog::picture(layout, kPictureSide)));
    column->addWidget(picture);
    return view;
}

}  // namespace

QImage BlackoutPreviewDialog::picture(const BlackoutPreview& layout, int maxSide) {
    QImage image;
    if (const std::optional<GreyPreview> grey = greyPreview(layout.copy, maxSide)) {
        image = QImage(grey->width, grey->height, QImage::Format_Grayscale8);
        for (int y = 0; y < grey->height; ++y) {
            // Copied row by row because QImage pads each scan line to four bytes, so a single copy
            // would skew rows whose width is not a multiple of four.
            memcpy(image.scanLine(y), grey->grey.constData() + qsizetype(y) * grey->width,
                   size_t(grey->width));
        }
    } else {
        // Shrinks by one factor on both axes and never enlarges. Example: 2048 columns and 1024
        // rows with maxSide 320 give step 6.4 and a 320 x 160 field. A 200 x 100 layout keeps step
        // 1.
        const double step = std::max(1.0, double(std::max(layout.rows, layout.columns)) / maxSide);
        image = QImage(std::max(1, int(layout.columns / step)),
                       std::max(1, int(layout.rows / step)), QImage::Format_Grayscale8);
        image.fill(Qt::gray);
    }
    // Grayscale8 cannot hold red, so the outline needs a colour format.
    image = image.convertToFormat(QImage::Format_RGB32);
    // The boxes are black already; the outline shows where they are against dark pixels too.
    const double scale = layout.columns > 0 ? double(image.width()) / layout.columns : 1.0;
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 1));
    for (const QRect& box : layout.boxes) {
        // Example: 2048 columns drawn 320 wide give scale 0.15625, so a box at x 100 starts at
        // 15.625. Trimming one pixel from the right and bottom keeps the 1-pixel pen over the
        // box's own area.
        painter.drawRect(
            QRectF(box.x() * scale, box.y() * scale, box.width() * scale, box.height() * scale)
                .adjusted(0, 0, -1, -1));
    }
    return image;
}

BlackoutPreviewDialog::BlackoutPreviewDialog(const std::vector<BlackoutPreview>& layouts,
                                             QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QCoreApplication::translate("BlackoutPreviewDialog", "Blacked-out text"));
    // Has no parent yet; setWidget below hands it to the scroll area.
    auto* page = new QWidget;
    auto* list = new QVBoxLayout(page);
    for (const BlackoutPreview& layout : layouts) {
        list->addWidget(layoutView(layout, page));
    }
    auto* scroll = new QScrollArea(this);
    scroll->setWidget(page);
    scroll->setWidgetResizable(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    QPushButton* send = buttons->addButton(
        QCoreApplication::translate("BlackoutPreviewDialog", "Send"), QDialogButtonBox::AcceptRole);
    buttons->button(QDialogButtonBox::Cancel)->setDefault(true);
    // An auto-default button becomes the default while it has focus. Turning that off keeps Enter
    // on Cancel even when Send is focused.
    send->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(new QLabel(
        QCoreApplication::translate("BlackoutPreviewDialog",
                                    "These images are sent with the outlined boxes blacked out. "
                                    "Check that no name or date is left outside a box."),
        this));
    outer->addWidget(scroll);
    outer->addWidget(buttons);
}

}  // namespace quillbox
