/*
 * Draws each button picture into a transparent 64 by 64 pixmap with antialiasing and wraps it as
 * an icon. blank() gives every picture its empty canvas, and sign() draws both the plus and the
 * minus, so the two always match.
 */
#include "gui/settings_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kSide = 64;
const QColor kInk(0xF4, 0xF4, 0xF4);

QPixmap blank()
{
    QPixmap p(kSide, kSide);
    p.fill(Qt::transparent);
    return p;
}

QIcon sign(bool plus)
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // The bar spans x 12 to 52 around the centre at 32. The plus adds the same bar stood upright
    // at x 27 to 37, so the two bars cross at the middle.
    p.drawRoundedRect(QRectF(12, 27, 40, 10), 3, 3);
    if (plus)
        p.drawRoundedRect(QRectF(27, 12, 10, 40), 3, 3);
    return QIcon(pm);
}

} // namespace

QIcon folder_picture()
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x80, 0x60, 0x10), 2));
    p.setBrush(QColor(0xF0, 0xC0, 0x40));
    QPainterPath back;
    back.moveTo(6, 14);
    back.lineTo(24, 14);
    back.lineTo(30, 20);
    back.lineTo(58, 20);
    back.lineTo(58, 52);
    back.lineTo(6, 52);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(0xF8, 0xD8, 0x70));
    p.drawRect(QRectF(6, 26, 52, 26));
    return QIcon(pm);
}

QIcon arrow_picture(int degrees)
{
    QPixmap pm = blank();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Moving the origin to the centre before rotating turns the arrow about the middle of the
    // square, so any of the four angles keeps it on the canvas.
    p.translate(kSide / 2.0, kSide / 2.0);
    p.rotate(degrees);
    QPainterPath arrow;
    arrow.moveTo(0, -26);
    arrow.lineTo(22, 0);
    arrow.lineTo(8, 0);
    arrow.lineTo(8, 26);
    arrow.lineTo(-8, 26);
    arrow.lineTo(-8, 0);
    arrow.lineTo(-22, 0);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawPath(arrow);
    return QIcon(pm);
}

QIcon plus_picture()
{
    return sign(true);
}

QIcon minus_picture()
{
    return sign(false);
}
