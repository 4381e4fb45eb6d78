#pragma once
#include <QPixmap>
#include <QStyledItemDelegate>

// Draws one row of the file column, 55 pixels high: the folder or file picture on
// the left, the name beside it, and for files the size and date in small type at the
// bottom right; folders carry a mark on the right that says a tap goes into them.
class FileListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 55;
    static constexpr int kNameLeft = 35; // the name starts right of the picture
    static constexpr int kPicture = 28;

    explicit FileListDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Rows drawn at the window's display size: the design row, scaled.
    void set_scale(double factor);
    double scale() const { return scale_; }

    QFont name_font() const { return name_font_; }
    QFont detail_font() const { return detail_font_; }

private:
    const QPixmap& picture(int kind, qreal ratio) const;

    QFont name_font_;
    QFont detail_font_;
    double scale_ = 1.0;
    // Drawn once per device pixel ratio.
    mutable qreal ratio_ = 0;
    mutable QPixmap folder_;
    mutable QPixmap file_;
};
