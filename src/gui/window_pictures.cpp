/*
 * Paints the window's button icons on transparent 64-pixel square pixmaps with QPainter, and the
 * LED at whatever size the caller asks for. Each icon function starts from blank(), draws with
 * antialiasing and wraps the pixmap in a QIcon. led_picture returns the pixmap itself.
 */
#include "gui/window_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

constexpr int kSide = 64;

QPixmap blank()
{
    QPixmap p(kSide, kSide);
    p.fill(Qt::transparent);
    return p;
}

} // namespace

QIcon gear_picture()
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre so that each tooth can be rotated about it.
    p.translate(kSide / 2.0, kSide / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    // Eight teeth sit 45 degrees apart. Each is 12 wide and runs from 30 to 14 units off the
    // centre, so the 21-radius body covers their inner ends and 9 units stick out.
    for (int i = 0; i < 8; ++i) {
        p.save();
        p.rotate(i * 45.0);
        p.drawRoundedRect(QRectF(-6, -30, 12, 16), 2, 2);
        p.restore();
    }
    p.drawEllipse(QPointF(0, 0), 21, 21);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    // A dark 8-radius circle is drawn over the body as the hole.
    p.drawEllipse(QPointF(0, 0), 8, 8);
    return QIcon(pm);
}

QIcon plot_picture()
{
    // A tool path: a dashed rapid in, a solid cut round a pocket.
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen rapid(QColor(0xFF, 0xB3, 0x00), 4, Qt::DashLine, Qt::FlatCap);
    p.setPen(rapid);
    // The rapid ends at (22, 22), where the cut path begins.
    p.drawLine(QPointF(8, 8), QPointF(22, 22));
    QPen feed(QColor(0x4F, 0xC3, 0xF7), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(feed);
    QPainterPath cut;
    cut.moveTo(22, 22);
    cut.lineTo(54, 22);
    cut.lineTo(54, 54);
    cut.lineTo(12, 54);
    cut.lineTo(12, 36);
    cut.lineTo(40, 36);
    p.drawPath(cut);
    return QIcon(pm);
}

QIcon pencil_picture()
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(kSide / 2.0, kSide / 2.0);
    // Turning 45 degrees about the centre lays the pencil, drawn along the y axis, on a diagonal.
    p.rotate(45);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0xC0, 0x30));
    // Along the pencil, the cap spans y -30 to -24, the body -24 to 10, the tip 10 to 26 and the
    // lead dot sits at 23.
    p.drawRect(QRectF(-7, -24, 14, 34));
    p.setBrush(QColor(0xE0, 0x70, 0x70));
    p.drawRect(QRectF(-7, -30, 14, 6));
    QPainterPath tip;
    tip.moveTo(-7, 10);
    tip.lineTo(7, 10);
    tip.lineTo(0, 26);
    tip.closeSubpath();
    p.setBrush(QColor(0xE8, 0xD0, 0xA8));
    p.drawPath(tip);
    p.setBrush(QColor(0x30, 0x30, 0x30));
    p.drawEllipse(QPointF(0, 23), 2.5, 2.5);
    return QIcon(pm);
}

QIcon menu_picture()
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0xE0, 0xE0));
    for (int i = 0; i < 3; ++i)
        p.drawRoundedRect(QRectF(12, 16 + i * 14, 40, 6), 3, 3);
    return QIcon(pm);
}

QPixmap led_picture(bool on, QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-pixel inset keeps the 1-pixel outline inside the pixmap.
    const QRectF r = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
    // The highlight is moved up and left by a fifth of the size, and its radius is two thirds of
    // the width.
    QRadialGradient g(r.center() - QPointF(r.width() / 5, r.height() / 5), r.width() / 1.5);
    g.setColorAt(0, on ? QColor(0xB0, 0xFF, 0xB0) : QColor(0x90, 0x90, 0x90));
    g.setColorAt(1, on ? QColor(0x00, 0xC0, 0x00) : QColor(0x40, 0x40, 0x40));
    p.setBrush(g);
    p.setPen(QPen(QColor(0x10, 0x10, 0x10), 1));
    p.drawEllipse(r);
    return pm;
}
