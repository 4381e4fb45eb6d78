/*
 * Draws each row of the file list at its design size and scales the whole row by the window's
 * display factor. sizeHint and paint both use that factor, and set_scale makes the view lay its
 * rows out again when the factor changes. The folder and file pictures are cached for one
 * device-pixel ratio times that factor. A change in either value rebuilds them. Rows for files,
 * folders and the up-level entry differ in picture placement, text layout and marks.
 */
#include "gui/file_list_delegate.h"

#include "files/folder_listing.h"
#include "gui/file_list_model.h"
#include "gui/file_pictures.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

FileListDelegate::FileListDelegate(QObject* parent) : QStyledItemDelegate(parent)
{
    // Both fonts start from the application font with fixed point sizes; the painter's scale then
    // enlarges them with the row.
    name_font_ = QApplication::font();
    name_font_.setPointSize(13);
    detail_font_ = QApplication::font();
    detail_font_.setPointSize(11);
}

const QPixmap& FileListDelegate::picture(int kind, qreal ratio) const
{
    // Both pixmaps are made again only when the ratio changes, at kPicture times the ratio in
    // device pixels. The pixmaps carry that ratio, so each is drawn kPicture design units wide and
    // stays sharp.
    if (ratio != ratio_) {
        ratio_ = ratio;
        const int side = qRound(kPicture * ratio);
        folder_ = folder_picture(side);
        folder_.setDevicePixelRatio(ratio);
        file_ = file_picture(side);
        file_.setDevicePixelRatio(ratio);
    }
    // Every kind other than File, the up-level row included, gets the folder picture.
    return kind == static_cast<int>(ListItemKind::File) ? file_ : folder_;
}

void FileListDelegate::set_scale(double factor)
{
    // An unchanged factor is ignored; otherwise the invalid index tells the view that every row's
    // size has changed.
    if (factor == scale_)
        return;
    scale_ = factor;
    emit sizeHintChanged(QModelIndex());
}

QSize FileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // With no width yet the row asks for 230 design units, e.g. 345 at scale 1.5; the height is
    // always kRowHeight scaled.
    return QSize(option.rect.width() > 0 ? option.rect.width() : qRound(230 * scale_), qRound(kRowHeight * scale_));
}

void FileListDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The row is drawn at its design size, scaled as a whole.
    p->save();
    p->translate(option.rect.topLeft());
    p->scale(scale_, scale_);
    // The row rectangle in design units: a row 345 wide at scale 1.5 becomes 230.
    const QRect r(0, 0, qRound(option.rect.width() / scale_), qRound(option.rect.height() / scale_));
    const int kind = index.data(FileListModel::KindRole).toInt();
    const bool is_file = kind == static_cast<int>(ListItemKind::File);
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette& pal = option.palette;

    p->fillRect(r, selected ? pal.highlight() : pal.base());
    p->setPen(pal.mid().color());
    p->drawLine(r.bottomLeft(), r.bottomRight());

    // The pixmap ratio is the device's ratio times the row scale, so the scaled painter draws it
    // at full resolution.
    const QPixmap& pic = picture(kind, (p->device() ? p->device()->devicePixelRatioF() : 1.0) * scale_);
    // File pictures sit 6 units from the top; other pictures are centred vertically.
    const int pic_top = r.top() + (is_file ? 6 : (r.height() - kPicture) / 2);
    p->drawPixmap(r.left() + 3, pic_top, pic);
    if (kind == static_cast<int>(ListItemKind::UpLevel)) {
        // An arrow up on the folder: this row goes one folder up.
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        // The arrow is centred across the picture and 62 percent of the way down it.
        const QPointF c(r.left() + 3 + kPicture / 2.0, pic_top + kPicture * 0.62);
        arrow.moveTo(c + QPointF(0, -8));
        arrow.lineTo(c + QPointF(7, 0));
        arrow.lineTo(c + QPointF(2.5, 0));
        arrow.lineTo(c + QPointF(2.5, 7));
        arrow.lineTo(c + QPointF(-2.5, 7));
        arrow.lineTo(c + QPointF(-2.5, 0));
        arrow.lineTo(c + QPointF(-7, 0));
        arrow.closeSubpath();
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0x70, 0x40, 0x00));
        p->drawPath(arrow);
    }

    const QColor text = selected ? pal.highlightedText().color() : pal.text().color();
    const int right_room = is_file ? 6 : 22; // folders keep room for their mark
    p->setPen(text);
    p->setFont(name_font_);
    const QString name = index.data(Qt::DisplayRole).toString();
    if (is_file) {
        // The name takes the top 28 units and is elided in the middle, keeping its start and end.
        const QRect name_rect(r.left() + kNameLeft, r.top() + 3, r.width() - kNameLeft - right_room, 28);
        p->drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(name, Qt::ElideMiddle, name_rect.width()));
        p->setFont(detail_font_);
        p->setPen(selected ? text : pal.placeholderText().color());
        // The detail sits at the bottom right and is elided on the left so its end stays visible.
        const QRect detail_rect(r.left() + kNameLeft, r.top() + 12, r.width() - kNameLeft - right_room, r.height() - 14);
        p->drawText(detail_rect, Qt::AlignRight | Qt::AlignBottom,
                    p->fontMetrics().elidedText(index.data(FileListModel::DetailRole).toString(), Qt::ElideLeft,
                                                detail_rect.width()));
    } else {
        const QRect name_rect(r.left() + kNameLeft, r.top() + 4, r.width() - kNameLeft - right_room, r.height() - 8);
        p->drawText(name_rect, Qt::AlignLeft | Qt::AlignVCenter,
                    p->fontMetrics().elidedText(name, Qt::ElideMiddle, name_rect.width()));
        // The accessory mark: a chevron on the right.
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(selected ? text : pal.mid().color(), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The chevron's point is 10 units in from the right edge; its arms reach 5 units to the
        // left.
        const QPointF m(r.right() - 10, r.center().y() + 0.5);
        p->drawPolyline(QPolygonF({m + QPointF(-5, -7), m, m + QPointF(-5, 7)}));
    }
    // Restoring undoes the translation, scale, pen, brush and antialiasing for the next row.
    p->restore();
}
