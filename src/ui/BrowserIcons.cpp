/*
 * Paints the tree's four icons instead of loading them. Each one is drawn in a 16-unit space at
 * device pixel ratios 1 and 2, and both pixmaps go into one QIcon, so Qt can take the sharper one
 * on dense screens. The index picks the drawing; any other index gives a fully transparent icon.
 * Coordinates ending in .5 put 1-pixel pens on pixel centres, so edges stay crisp at ratio 1.
 */
#include "ui/BrowserIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRadialGradient>

namespace quillbox {
namespace {

constexpr int kSize = 16;

// A slice of a scan: a grey disc on a dark plate.
void drawImage(QPainter& p) {
    p.setPen(QPen(QColor(40, 40, 48), 1));
    p.setBrush(QColor(20, 22, 30));
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    // The gradient radius of 5.5 matches the ellipse's height, so the darkest colour is reached
    // only at the top and bottom edges.
    QRadialGradient disc(QPointF(8, 8), 5.5);
    disc.setColorAt(0.0, QColor(235, 235, 235));
    disc.setColorAt(0.7, QColor(150, 150, 160));
    disc.setColorAt(1.0, QColor(70, 70, 80));
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(QPointF(8, 8), 5, 5.5);
}

// A sheet with a folded corner and a few lines.
void drawSheet(QPainter& p) {
    QPainterPath sheet;
    sheet.moveTo(3.5, 1.5);
    sheet.lineTo(10, 1.5);
    sheet.lineTo(13.5, 5);
    sheet.lineTo(13.5, 14.5);
    sheet.lineTo(3.5, 14.5);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(90, 100, 120), 1));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.setBrush(QColor(210, 218, 232));
    p.drawPolygon(QPolygonF({QPointF(10, 1.5), QPointF(10, 5), QPointF(13.5, 5)}));
    p.setPen(QPen(QColor(70, 120, 200), 1));
    // Three short text lines under the folded corner.
    for (double y : {7.5, 9.5, 11.5}) {
        p.drawLine(QPointF(5.5, y), QPointF(11.5, y));
    }
}

// The tab and body shared by both folder icons; the closed and open drawings paint their fronts
// over it.
void drawFolderBack(QPainter& p) {
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(232, 182, 60));
    QPainterPath back;
    back.moveTo(1.5, 3.5);
    back.lineTo(6, 3.5);
    back.lineTo(7.5, 5);
    back.lineTo(14.5, 5);
    back.lineTo(14.5, 13.5);
    back.lineTo(1.5, 13.5);
    back.closeSubpath();
    p.drawPath(back);
}

void drawClosedFolder(QPainter& p) {
    drawFolderBack(p);
    p.setBrush(QColor(250, 208, 96));
    p.drawRect(QRectF(1.5, 6.5, 13, 7));
}

void drawOpenFolder(QPainter& p) {
    drawFolderBack(p);
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(160, 160, 160), 1));
    p.drawRect(QRectF(3.5, 6, 9, 5));
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(250, 208, 96));
    // The front runs wider at the bottom right than at the top, so it looks tipped open over the
    // white sheet.
    p.drawPolygon(
        QPolygonF({QPointF(0.5, 8), QPointF(12.5, 8), QPointF(15.5, 13.5), QPointF(1.5, 13.5)}));
}

}  // namespace

QIcon browserIcon(int index) {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(kSize * scale, kSize * scale);
        // At scale 2 the pixmap is 32 pixels wide, but the painter still works in 16 units.
        pixmap.setDevicePixelRatio(scale);
        // A new QPixmap holds undefined pixels, so it is cleared before drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        switch (index) {
            case kImageIcon:
                drawImage(painter);
                break;
            case kStudyIcon:
                drawSheet(painter);
                break;
            case kCollapsedIcon:
                drawClosedFolder(painter);
                break;
            case kExpandedIcon:
                drawOpenFolder(painter);
                break;
            default:
                break;
        }
        // The painter is ended first so the pixmap is no longer being painted when the icon copies
        // it.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace quillbox
