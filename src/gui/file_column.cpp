#include "gui/file_column.h"

#include "files/file_browser.h"

#include <QListWidget>
#include <QScroller>
#include <QVBoxLayout>

FileColumn::FileColumn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Layout2"));
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    top_row_ = new QWidget(this);
    top_row_->setObjectName(QStringLiteral("Layout4"));
    top_row_->setFixedHeight(kTopRowHeight);
    column->addWidget(top_row_);
    shortcut_slot_ = new QWidget(top_row_);
    shortcut_slot_->setObjectName(QStringLiteral("ShortcutSlot"));
    shortcut_slot_->setGeometry(8, 7, 232, 39);
    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("FilesListView"));
    list_->setAccessibleName(QStringLiteral("Files"));
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QFont f = list_->font();
    f.setPointSize(14);
    list_->setFont(f);
    QScroller::grabGesture(list_->viewport(), QScroller::TouchGesture);
    column->addWidget(list_, 1);
}

void FileColumn::show_items(const std::vector<ListItem>& items)
{
    list_->clear();
    for (const ListItem& item : items) {
        const QString text = item.detail.isEmpty() ? item.text : item.text + QStringLiteral("  ") + item.detail;
        auto* row = new QListWidgetItem(text, list_);
        row->setSizeHint(QSize(kWidth - 20, 44));
        if (item.kind != ListItemKind::File)
            row->setForeground(palette().link());
    }
}
