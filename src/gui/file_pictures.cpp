/*
 * Draws the file column's pictures with QPainter on a transparent square. Each shape is given in a
 * 64-unit design space, which to_design scales to the pixmap's side, so the same coordinates serve
 * any size. The folder and file pictures take their side in pixels. The two button pictures are
 * drawn at 64 pixels and wrapped in a QIcon.
 */
#include "gui/file_pictures.h"

#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kDesign = 64; // pictures are drawn on a 64-unit square, then scaled

QPixmap blank(int side)
{
    QPixmap p(side, side);
    // A pixmap starts with undefined contents, so it is cleared to transparent; the background
    // shows around the drawn shape.
    p.fill(Qt::transparent);
    return p;
}

void to_design(QPainter& p, int side)
{
    p.setRenderHint(QPainter::Antialiasing);
    // Example: for a side of 28 the factor is 28/64 = 0.4375, so the design point 60 lands at
    // 26.25 pixels.
    p.scale(side / double(kDesign), side / double(kDesign));
}

} // namespace

QPixmap folder_picture(int side)
{
    QPixmap pm = blank(side);
    QPainter p(&pm);
    to_design(p, side);
    p.setPen(QPen(QColor(0xA0, 0x70, 0x10), 2));
    // The folder's back, with a raised tab on its upper left edge, drawn first so the lighter
    // front covers its lower part.
    QPainterPath tab;
    tab.moveTo(4, 14);
    tab.lineTo(24, 14);
    tab.lineTo(30, 20);
    tab.lineTo(60, 20);
    tab.lineTo(60, 54);
    tab.lineTo(4, 54);
    tab.closeSubpath();
    p.setBrush(QColor(0xE8, 0xB0, 0x30));
    p.drawPath(tab);
    p.setBrush(QColor(0xFF, 0xD0, 0x60));
    p.drawRoundedRect(QRectF(4, 26, 56, 28), 3, 3);
    return pm;
}

QPixmap file_picture(int side)
{
    QPixmap pm = blank(side);
    QPainter p(&pm);
    to_design(p, side);
    QPainterPath sheet;
    sheet.moveTo(14, 6);
    sheet.lineTo(40, 6);
    sheet.lineTo(52, 18);
    sheet.lineTo(52, 58);
    sheet.lineTo(14, 58);
    sheet.closeSubpath();
    p.setPen(QPen(QColor(0x60, 0x60, 0x70), 2));
    p.setBrush(QColor(0xFA, 0xFA, 0xFF));
    p.drawPath(sheet);
    // These two strokes outline the turned-down corner cut by the path's diagonal.
    p.drawLine(QPointF(40, 6), QPointF(40, 18));
    p.drawLine(QPointF(40, 18), QPointF(52, 18));
    // Lines of a program.
    p.setPen(QPen(QColor(0x40, 0x70, 0xC0), 3));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(20, 28 + i * 7), QPointF(i % 2 ? 38 : 46, 28 + i * 7));
    return pm;
}

QIcon clear_filter_picture()
{
    QPixmap pm = blank(kDesign);
    QPainter p(&pm);
    to_design(p, kDesign);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC0, 0x40, 0x40));
    p.drawEllipse(QPointF(32, 32), 26, 26);
    p.setPen(QPen(Qt::white, 7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(21, 21), QPointF(43, 43));
    p.drawLine(QPointF(43, 21), QPointF(21, 43));
    return QIcon(pm);
}

QIcon filter_picture()
{
    QPixmap pm = blank(kDesign);
    QPainter p(&pm);
    to_design(p, kDesign);
    QPainterPath funnel;
    funnel.moveTo(6, 10);
    funnel.lineTo(58, 10);
    funnel.lineTo(38, 34);
    funnel.lineTo(38, 56);
    funnel.lineTo(26, 48);
    funnel.lineTo(26, 34);
    funnel.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    p.drawPath(funnel);
    return QIcon(pm);
}
