/*
 * Builds the left column in the constructor, and bind then joins it to the browser held in the
 * AppContext. Until bind runs, ctx_ is null, so the selection and filter handlers do nothing.
 * Clicks, taps, swipes and filter edits become browser calls wrapped in run_guarded with the host.
 * After each one, show_selection copies the browser's selected index back into the list's
 * selection model. The browser's list_changed signal rebuilds the model, and ProgramFiles' refused
 * signal shows a hint for kHintMs.
 */
#include "gui/file_column.h"

#include "app/app_context.h"
#include "app/keyboard_model.h"
#include "base/error_report.h"
#include "gui/file_list_delegate.h"
#include "gui/file_list_model.h"
#include "gui/file_list_view.h"
#include "gui/file_pictures.h"
#include "gui/keyboard_attachment.h"
#include "gui/touch_scaling.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

FileColumn::FileColumn(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FileColumn"));
    // The column never grows or shrinks sideways; kWidth fixes it.
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    top_row_ = new QWidget(this);
    top_row_->setObjectName(QStringLiteral("FileColumnTopRow"));
    top_row_->setFixedHeight(kTopRowHeight);
    top_row_->setAttribute(Qt::WA_StyledBackground);
    top_row_->setStyleSheet(QStringLiteral("#FileColumnTopRow { background: #2b2b2b; }"));
    column->addWidget(top_row_);

    // The shortcut drop-down's place: 155 x 26 at (8, 7), drawn at scale 1.5 and as
    // tall as a gloved finger.
    shortcut_slot_ = new QWidget(top_row_);
    shortcut_slot_->setObjectName(QStringLiteral("ShortcutSlot"));
    place_by_design(shortcut_slot_, QRect(8, 5, 233, 48));
    auto* slot_layout = new QHBoxLayout(shortcut_slot_);
    slot_layout->setContentsMargins(0, 0, 0, 0);
    slot_layout->setSpacing(0);

    clear_filter_ = new QToolButton(top_row_);
    clear_filter_->setObjectName(QStringLiteral("ClearFilterButton"));
    clear_filter_->setAccessibleName(QStringLiteral("Clear Filter"));
    clear_filter_->setToolTip(QStringLiteral("Clear Filter"));
    clear_filter_->setIcon(clear_filter_picture());
    clear_filter_->setIconSize(QSize(28, 28));
    clear_filter_->setAutoRaise(true);
    clear_filter_->setFocusPolicy(Qt::NoFocus);
    place_by_design(clear_filter_, QRect(4, 62, 44, 48));

    filter_edit_ = new QLineEdit(top_row_);
    filter_edit_->setObjectName(QStringLiteral("FilterEdit"));
    filter_edit_->setAccessibleName(QStringLiteral("Filter"));
    filter_edit_->setPlaceholderText(QStringLiteral("Filter"));
    // Taken by a touch, never by the focus passing on from a panel that closed.
    filter_edit_->setFocusPolicy(Qt::ClickFocus);
    QFont f = filter_edit_->font();
    f.setPointSize(14);
    filter_edit_->setFont(f);
    place_by_design(filter_edit_, QRect(52, 62, 116, 48));

    filter_button_ = new QToolButton(top_row_);
    filter_button_->setObjectName(QStringLiteral("FilterButton"));
    filter_button_->setAccessibleName(QStringLiteral("Apply Filter"));
    filter_button_->setText(QStringLiteral("Filter"));
    filter_button_->setIcon(filter_picture());
    filter_button_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    filter_button_->setFocusPolicy(Qt::NoFocus);
    place_by_design(filter_button_, QRect(172, 62, 72, 48));
    filter_button_->hide(); // the list follows each keystroke

    // The view gets its model and delegate before it goes into the layout, so the rows are sized
    // by the delegate from the start.
    list_ = new FileListView(this);
    model_ = new FileListModel(this);
    delegate_ = new FileListDelegate(this);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    column->addWidget(list_, 1);

    hint_ = new QLabel(this);
    hint_->setObjectName(QStringLiteral("FileColumnHint"));
    hint_->setWordWrap(true);
    hint_->setAlignment(Qt::AlignCenter);
    set_design_style(hint_, QStringLiteral("background: #303030; color: #FFD060; border: 1px solid #FFD060;"
                                        " padding: 6px; font-size: 14pt;"));
    hint_->hide();
    // A single-shot timer hides the hint; show_hint restarts it, so a newer hint gets its full
    // time.
    hint_timer_ = new QTimer(this);
    hint_timer_->setSingleShot(true);
    hint_timer_->setInterval(kHintMs);
    connect(hint_timer_, &QTimer::timeout, hint_, &QWidget::hide);
}

void FileColumn::bind(AppContext& ctx, KeyboardAttachment& keyboard)
{
    ctx_ = &ctx;
    FileBrowser& browser = ctx.browser;
    // The model shows the browser's own items, which list_rebuilt refreshes each time the browser
    // rebuilds its list.
    model_->show(&browser.items());
    connect(&browser, &FileBrowser::list_changed, this, [this] { list_rebuilt(); });
    connect(&browser, &FileBrowser::selection_changed, this, [this] { show_selection(); });
    connect(&ctx.files, &ProgramFiles::refused, this, [this](const QString& text) { show_hint(text); });
    // The filter field types on the on-screen keyboard with the filter target.
    keyboard.attach_field(filter_edit_, KeyboardFieldOptions{keyboard_target::filter, false, {}});

    Host& host = ctx.host;
    connect(list_, &FileListView::row_clicked, this, [this, &host, &browser](int row, bool ctrl) {
        // A ctrl click first clicks the row and then releases the ctrl click. show_selection runs
        // after the guarded call either way, so the list shows whatever the browser holds.
        run_guarded(host, [&] {
            browser.item_click(row);
            if (ctrl)
                browser.ctrl_click_release();
        });
        show_selection();
    });
    connect(list_, &FileListView::double_clicked, this, [this, &host, &browser] {
        run_guarded(host, [&] { browser.double_click(); });
        show_selection();
    });
    connect(list_, &FileListView::long_tapped, this, [this, &host, &browser](int row) {
        run_guarded(host, [&] {
            // A long tap offers the file under the finger; on a folder it offers none.
            const auto& items = browser.items();
            // Out-of-range rows and folder rows are only selected; only a file row is clicked, and
            // long_tap follows in every case.
            if (row >= 0 && row < static_cast<int>(items.size())
                && items[static_cast<size_t>(row)].kind == ListItemKind::File)
                browser.item_click(row);
            else
                browser.select(row);
            browser.long_tap();
        });
        show_selection();
    });
    connect(list_, &FileListView::right_swiped, this, [this, &host, &browser](int row) {
        // A swipe opens the row it was made on, as a double click on that row would.
        run_guarded(host, [&] {
            // A negative row clicks nothing, so the swipe acts on the browser's current selection.
            if (row >= 0)
                browser.item_click(row);
            browser.right_swipe();
        });
        show_selection();
    });
    connect(filter_edit_, &QLineEdit::textChanged, this, &FileColumn::filter_text_changed);
    connect(clear_filter_, &QToolButton::clicked, this, [this, &host, &browser] {
        run_guarded(host, [&] { browser.clear_filter(); });
        // The blocker keeps textChanged quiet, so filter_text_changed does not pass the now-empty
        // text to the browser after clear_filter has already reset it.
        const QSignalBlocker quiet(filter_edit_);
        filter_edit_->clear();
    });
    connect(filter_button_, &QToolButton::clicked, this,
            [&host, &browser] { run_guarded(host, [&] { browser.filter_button_click(); }); });
    // Fills the list once at bind time, before any list_changed arrives.
    list_rebuilt();
}

void FileColumn::filter_text_changed(const QString& text)
{
    // Skipped before bind, and when the text already equals the browser's filter text, so the same
    // filter is never applied twice.
    if (!ctx_ || text == ctx_->browser.filter_text)
        return;
    run_guarded(ctx_->host, [&] { ctx_->browser.filter_changed(text); });
}

void FileColumn::list_rebuilt()
{
    model_->rebuilt();
    // A rebuilt list starts at its first row before the selection is shown again.
    list_->scrollToTop();
    show_selection();
}

void FileColumn::show_selection()
{
    if (!ctx_)
        return;
    QItemSelectionModel* selection = list_->selectionModel();
    const int row = ctx_->browser.selected_index();
    // A negative index means the browser has no selection, so the view's is cleared.
    if (row < 0) {
        selection->clear();
        return;
    }
    const QModelIndex index = model_->index(row);
    // ClearAndSelect leaves exactly one row selected, the browser's row, which also becomes
    // current.
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void FileColumn::show_hint(const QString& text)
{
    hint_->setText(text);
    hint_->setAccessibleName(text);
    // Placed before showing so its height fits the new text.
    place_hint();
    hint_->show();
    // Raised so it stays above the list it overlaps.
    hint_->raise();
    hint_timer_->start();
}

void FileColumn::set_scale(double factor)
{
    delegate_->set_scale(factor);
}

void FileColumn::place_hint()
{
    const int margin = 6;
    // With the 249-wide column this gives 237; heightForWidth then gives the wrapped text's height
    // at that width.
    const int width = this->width() - 2 * margin;
    const int height = hint_->heightForWidth(width);
    // Under the header, where the on-screen keyboard never covers it.
    hint_->setGeometry(margin, top_row_->height() + margin, width, height);
}

void FileColumn::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize places the hint again so its width follows the column.
    place_hint();
}
