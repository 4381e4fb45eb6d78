/*
 * Builds a frameless, modal folder picker that sits over the given window: a title, the current
 * path, a list of the folder's rows, and Select and Cancel buttons. A FolderChooser holds the
 * folder being browsed. A tap on a row hands that row's index to the chooser, and show_folder then
 * rebuilds the path line and the list from the chooser's items. Select accepts the dialog, and
 * choose returns the chooser's folder at that moment; any other ending returns an empty string.
 */
#include "gui/folder_chooser_dialog.h"

#include "gui/touch_pan_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

FolderChooserDialog::FolderChooserDialog(const QString& start_folder, QWidget* window)
    : QDialog(window, Qt::FramelessWindowHint), chooser_(start_folder)
{
    setObjectName(QStringLiteral("FolderChooser"));
    setWindowTitle(QStringLiteral("Select Folder"));
    setAccessibleName(QStringLiteral("Select Folder"));
    // Modal, so exec in choose blocks input to the window until Select or Cancel is pressed.
    setModal(true);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#FolderChooser { background: #6495ED; } QLabel { color: white; }"
                                 "QPushButton { min-height: 44px; min-width: 100px; font-size: 14pt; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    auto* title = new QLabel(QStringLiteral("Select Folder"), this);
    QFont big = title->font();
    big.setPointSize(18);
    title->setFont(big);
    column->addWidget(title);
    path_ = new QLabel(this);
    path_->setObjectName(QStringLiteral("FolderChooserPath"));
    path_->setAccessibleName(QStringLiteral("Folder"));
    QFont path_font = path_->font();
    path_font.setPointSize(13);
    path_->setFont(path_font);
    column->addWidget(path_);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("FolderChooserList"));
    list_->setAccessibleName(QStringLiteral("Folders"));
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the list nor the buttons take the focus, so taps never move it about inside the
    // dialog.
    list_->setFocusPolicy(Qt::NoFocus);
    QFont row_font = list_->font();
    row_font.setPointSize(18);
    list_->setFont(row_font);
    // A finger drag on the list's viewport scrolls it, together with the per-pixel scroll mode set
    // above.
    make_drag_scrollable(list_->viewport());
    column->addWidget(list_, 1);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    select_ = new QPushButton(QStringLiteral("Select"), this);
    select_->setObjectName(QStringLiteral("FolderChooserSelect"));
    select_->setAccessibleName(QStringLiteral("Select"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("FolderChooserCancel"));
    cancel_->setAccessibleName(QStringLiteral("Cancel"));
    for (QPushButton* b : {select_, cancel_}) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    column->addLayout(buttons);

    // One tap enters a folder: a double tap is hard to hit on a shaking machine.
    connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The chooser decides from the index whether the row is a folder or the up-level row. The
        // list is cleared and refilled right after this, so item is not used past this line.
        chooser_.open_item(list_->row(item));
        show_folder();
    });
    connect(select_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    // Covers the parent window exactly: its top-left corner mapped to screen coordinates, and its
    // size. Without a parent, the dialog keeps its default geometry.
    if (window)
        setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
    show_folder();
}

void FolderChooserDialog::show_path()
{
    // A deep folder keeps its last parts in sight; the whole path is in the tool tip.
    const int room = std::max(100, width() - 24);
    path_->setText(path_->fontMetrics().elidedText(chooser_.folder(), Qt::ElideLeft, room));
    path_->setToolTip(chooser_.folder());
    path_->setAccessibleDescription(chooser_.folder());
}

void FolderChooserDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The elided path depends on the width, so it is worked out again after every resize.
    show_path();
}

void FolderChooserDialog::show_folder()
{
    show_path();
    // The old rows go first; every call rebuilds the list from the chooser's current items.
    list_->clear();
    for (const ListItem& item : chooser_.items()) {
        // The up-level row shows its text as it is; every folder row gets a trailing slash.
        auto* row = new QListWidgetItem(item.kind == ListItemKind::UpLevel ? item.text : item.text + QStringLiteral("/"),
                                        list_);
        // A width of 0 leaves the width to the list; only the 60-pixel height is asked for.
        row->setSizeHint(QSize(0, 60));
    }
    // A newly entered folder starts at its top, not at the previous folder's scroll offset.
    list_->scrollToTop();
}

QString FolderChooserDialog::choose(const QString& start_folder, QWidget* window)
{
    // The dialog lives on the stack for the length of this call and is destroyed on return.
    FolderChooserDialog dialog(start_folder, window);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    // Read after exec returns, while the dialog still exists: this is the folder shown when Select
    // was pressed.
    return dialog.folder();
}
