/*
 * Builds the shortcut editor inside its overlay slot: a scroll area without bars holds a column
 * with a heading, the grid with its Up and Down arrows, a row of buttons, and the description and
 * path fields with Browse. Every action is forwarded to DirectoryShortcuts in the window's
 * context. On each shortcuts_changed, refresh() copies the model's grid, selection, field texts
 * and visibility back into the widgets. When a text field gets the on-screen keyboard, reveal()
 * scrolls it above the keyboard. keep_room_for_keyboard() also runs on every change of the
 * keyboard dock and sets the bottom margin that makes that scrolling possible.
 */
#include "gui/shortcut_editor.h"

#include "app/app_context.h"
#include "app/keyboard_model.h"
#include "gui/keyboard_attachment.h"
#include "gui/keyboard_dock.h"
#include "gui/file_column.h"
#include "gui/main_window.h"
#include "gui/overlay_layer.h"
#include "gui/settings_pictures.h"
#include "gui/top_bar.h"
#include "gui/touch_pan_input.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The full size in design pixels. fit_to_window() clamps it to the room the window leaves.
constexpr QSize kDesignSize(593, 394);
// The on-screen keyboard's target for the path field; the description has its own.
constexpr int kPathTarget = 261;

// Builds a 44-pixel square button with a 30-pixel arrow. Because it takes no focus, pressing it
// leaves the focus in a text field.
QToolButton* arrow_button(QWidget* parent, const QString& name, const QString& accessible, int degrees)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setAccessibleName(accessible);
    b->setToolTip(accessible);
    b->setIcon(arrow_picture(degrees));
    b->setIconSize(QSize(30, 30));
    b->setFixedSize(44, 44);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

ShortcutEditor::ShortcutEditor(MainWindow& window)
    : QWidget(window.panel_slot(PanelSlot::ShortcutEditor)), window_(window)
{
    setObjectName(QStringLiteral("ShortcutEditor"));
    // The editor is created as a child of the slot, but setWidget below moves it into the scroll
    // area. The slot itself gets the outer layout.
    QWidget* slot = window.panel_slot(PanelSlot::ShortcutEditor);
    slot->setObjectName(QStringLiteral("ShortcutsLayout"));
    slot->setAttribute(Qt::WA_StyledBackground);
    // The object-name selectors keep these colours to this slot's widgets. WA_StyledBackground
    // lets the plain QWidgets paint the background rule.
    slot->setStyleSheet(QStringLiteral(
        "#ShortcutsLayout { background: #6495ED; border: 2px solid #2b2b2b; }"
        "#ShortcutEditorScroll, #ShortcutEditor { background: #6495ED; border: none; }"
        "#ShortcutsLayout QLabel { color: white; }"
        "#ShortcutsLayout QToolButton { border: 1px solid #c8d8f8; border-radius: 6px; }"
        "#ShortcutsLayout QToolButton:pressed { background: #3e6fcf; }"));
    auto* slot_layout = new QVBoxLayout(slot);
    slot_layout->setContentsMargins(2, 2, 2, 2);
    scroll_ = new QScrollArea(slot);
    scroll_->setObjectName(QStringLiteral("ShortcutEditorScroll"));
    scroll_->setAccessibleName(QStringLiteral("Directory Shortcuts"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Both bars are off, and make_drag_scrollable on the viewport does the scrolling. reveal()
    // still sets the hidden vertical bar's value to move the content.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    setAttribute(Qt::WA_StyledBackground);
    // Because the widget is resizable, the editor takes the viewport's width, so its content never
    // scrolls sideways.
    scroll_->setWidget(this);
    slot_layout->addWidget(scroll_);
    make_drag_scrollable(scroll_->viewport());

    QFont f = font();
    f.setPointSize(13);
    setFont(f);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 8, 14, 10);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("These Directories show in the Shortcut Dropdown"), this);
    heading->setObjectName(QStringLiteral("ShortcutHeading"));
    heading->setWordWrap(true);
    column->addWidget(heading);

    auto* grid_row = new QHBoxLayout();
    grid_ = new QTableWidget(0, 2, this);
    grid_->setObjectName(QStringLiteral("DirectoryGrid"));
    grid_->setAccessibleName(QStringLiteral("Shortcuts"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("Description"), QStringLiteral("Link to Path")});
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setFocusPolicy(Qt::NoFocus);
    grid_->verticalHeader()->setVisible(false);
    grid_->horizontalHeader()->setAccessibleName(QStringLiteral("Columns"));
    grid_->verticalHeader()->setAccessibleName(QStringLiteral("Rows"));
    grid_->setCornerButtonEnabled(false);
    // Names each button child of the table for accessibility, including its corner button, which
    // stays disabled.
    for (QAbstractButton* corner : grid_->findChildren<QAbstractButton*>())
        corner->setAccessibleName(QStringLiteral("Select All"));
    grid_->verticalHeader()->setDefaultSectionSize(44);
    grid_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid_->horizontalHeader()->setStretchLastSection(true);
    grid_->setColumnWidth(0, 200);
    grid_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The grid keeps a fixed height. Rows beyond it scroll inside the grid, per pixel, by its own
    // touch gesture, apart from the outer drag scrolling.
    grid_->setFixedHeight(151);
    QScroller::grabGesture(grid_->viewport(), QScroller::TouchGesture);
    grid_row->addWidget(grid_, 1);
    auto* arrows = new QVBoxLayout();
    up_ = arrow_button(this, QStringLiteral("UpButton"), QStringLiteral("Up"), 0);
    down_ = arrow_button(this, QStringLiteral("DownButton"), QStringLiteral("Down"), 180);
    arrows->addWidget(up_);
    arrows->addSpacing(20);
    arrows->addWidget(down_);
    arrows->addStretch(1);
    grid_row->addLayout(arrows);
    column->addLayout(grid_row);

    auto* button_row = new QHBoxLayout();
    button_row->setSpacing(8);
    // Each caption is both the button's text and the key that button() looks up, so the connects
    // below find the buttons by these captions. Renaming a caption means changing those lookups
    // too.
    const char* const captions[][2] = {{"Add", "AddButton"},
                                       {"Edit", "EditShortcutsButton"},
                                       {"Remove", "RemoveButton"},
                                       {"Save", "SaveShortcutsButton"},
                                       {"Close", "CancelButton"}};
    for (const auto& [caption, name] : captions) {
        auto* b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAccessibleName(QString::fromLatin1(caption));
        b->setMinimumSize(80, 44);
        b->setFocusPolicy(Qt::NoFocus);
        button_row->addWidget(b);
        buttons_.push_back(b);
    }
    button_row->addStretch(1);
    column->addLayout(button_row);

    auto* fields = new QGridLayout();
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(8);
    auto* description_label = new QLabel(QStringLiteral("Description:"), this);
    description_label->setObjectName(QStringLiteral("ShortcutDescriptionLabel"));
    fields->addWidget(description_label, 0, 0);
    description_ = new QLineEdit(this);
    description_->setObjectName(QStringLiteral("ShortcutDescriptionEdit"));
    description_->setAccessibleName(QStringLiteral("Description"));
    description_->setMinimumHeight(44);
    fields->addWidget(description_, 0, 1, 1, 2);
    auto* path_label = new QLabel(QStringLiteral("Path:"), this);
    path_label->setObjectName(QStringLiteral("ShortcutPathLabel"));
    fields->addWidget(path_label, 1, 0);
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("ShortcutPathEdit"));
    path_->setAccessibleName(QStringLiteral("Path"));
    path_->setMinimumHeight(44);
    fields->addWidget(path_, 1, 1);
    auto* browse = new QPushButton(QStringLiteral("Browse..."), this);
    browse->setObjectName(QStringLiteral("NewDirButton"));
    browse->setAccessibleName(QStringLiteral("Browse"));
    browse->setMinimumSize(100, 44);
    browse->setFocusPolicy(Qt::NoFocus);
    // Browse goes into buttons_ as well, so button() finds it by its text "Browse...".
    buttons_.push_back(browse);
    fields->addWidget(browse, 1, 2);
    fields->setColumnStretch(1, 1);
    column->addLayout(fields);
    column->addStretch(1);

    AppContext& ctx = window.context();
    DirectoryShortcuts& s = ctx.shortcuts;
    // Each field registers with the on-screen keyboard with its own target. Its callback receives
    // the keyboard height, which reveal() uses to lift that field.
    window.keyboard().attach_field(description_, KeyboardFieldOptions{keyboard_target::shortcut_description, false,
                                                                   [this](int k) { reveal(description_, k); }});
    window.keyboard().attach_field(path_, KeyboardFieldOptions{kPathTarget, false, [this](int k) { reveal(path_, k); }});
    // textEdited fires only on user edits, not on setText. Because of that, refresh() writing the
    // fields does not echo back into the model.
    connect(description_, &QLineEdit::textEdited, this, [&s](const QString& text) { s.description_field = text; });
    connect(path_, &QLineEdit::textEdited, this, [&s](const QString& text) { s.path_field = text; });
    // A click only reports the row to the model. The highlighted row is whatever refresh() draws
    // from selected_row.
    connect(grid_, &QTableWidget::cellClicked, this, [&s](int row, int) { s.select_grid_row(row); });
    connect(up_, &QToolButton::clicked, this, [&s] { s.move_grid_row_up(); });
    connect(down_, &QToolButton::clicked, this, [&s] { s.move_grid_row_down(); });
    connect(button(QStringLiteral("Add")), &QPushButton::clicked, this, [&s] { s.add_grid_row(); });
    connect(button(QStringLiteral("Edit")), &QPushButton::clicked, this, [&s] { s.edit_grid_row(); });
    connect(button(QStringLiteral("Remove")), &QPushButton::clicked, this, [&s] { s.remove_grid_row(); });
    connect(button(QStringLiteral("Save")), &QPushButton::clicked, this, [&s] { s.save_shortcuts(); });
    connect(button(QStringLiteral("Close")), &QPushButton::clicked, this, [&s] { s.close_shortcut_editor(); });
    connect(browse, &QPushButton::clicked, this, [&s] { s.choose_path_folder(); });
    connect(&ctx.settings_panel, &SettingsPanelModel::shortcuts_changed, this, &ShortcutEditor::refresh);
    connect(&window.keyboard_dock(), &KeyboardDock::changed, this, &ShortcutEditor::keep_room_for_keyboard);
    refresh();
}

void ShortcutEditor::keep_room_for_keyboard()
{
    // Room under the fields, so that they can be lifted above the keyboard.
    const int room = 10 + window_.keyboard().keyboard_height();
    QMargins m = layout()->contentsMargins();
    // Returns early when the margin is already right, which avoids a layout pass on every dock
    // change.
    if (m.bottom() == room)
        return;
    m.setBottom(room);
    layout()->setContentsMargins(m);
    // Activating the layout and delivering pending LayoutRequest events now makes the scroll range
    // include the new margin before reveal() sets the scroll value.
    layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

QPushButton* ShortcutEditor::button(const QString& caption) const
{
    // Returns the first button whose text equals the caption, or nullptr when none matches.
    for (QPushButton* b : buttons_)
        if (b->text() == caption)
            return b;
    return nullptr;
}

void ShortcutEditor::fit_to_window()
{
    // The design size where it fits; on a small screen as much as there is under the top bar.
    // In design pixels: the overlay draws the panel at the display size.
    const QWidget* frame = window_.centralWidget();
    const double factor = window_.overlays().scale();
    // The room is counted in design pixels. For example, a 1200-pixel frame with a 400-pixel file
    // column at scale 1.6 gives 800 / 1.6 - 10 = 490. The final size is at least 200 by 120 and at
    // most 593 by 394.
    const int room_w = static_cast<int>((frame->width() - window_.file_column()->width()) / factor) - 10;
    const int room_h = static_cast<int>(frame->height() / factor) - TopBar::kHeight - 6;
    window_.overlays().set_size(PanelSlot::ShortcutEditor,
                                QSize(std::min(kDesignSize.width(), std::max(room_w, 200)),
                                      std::min(kDesignSize.height(), std::max(room_h, 120))));
}

void ShortcutEditor::refresh()
{
    const DirectoryShortcuts& s = window_.context().shortcuts;
    {
        const QSignalBlocker block(grid_);
        // Every refresh rebuilds the grid with new items, and setItem replaces the old ones.
        // Signals stay blocked so that the rebuild and selectRow notify no connected slot.
        grid_->setRowCount(static_cast<int>(s.grid.size()));
        for (int row = 0; row < static_cast<int>(s.grid.size()); ++row) {
            const Shortcut& shortcut = s.grid[static_cast<size_t>(row)];
            grid_->setItem(row, 0, new QTableWidgetItem(shortcut.description));
            grid_->setItem(row, 1, new QTableWidgetItem(shortcut.path));
        }
        grid_->clearSelection();
        // A selected_row out of range, such as -1, leaves no row selected.
        if (s.selected_row >= 0 && s.selected_row < grid_->rowCount()) {
            grid_->selectRow(s.selected_row);
            grid_->scrollToItem(grid_->item(s.selected_row, 0));
        }
    }
    // setText is called only when the text differs, because setText would move the cursor of a
    // field the user is typing in.
    if (description_->text() != s.description_field)
        description_->setText(s.description_field);
    if (path_->text() != s.path_field)
        path_->setText(s.path_field);
    // Sizing and the jump to the top happen only when the panel goes from hidden to shown. A
    // refresh while it is open keeps its size and scroll position.
    const bool was_visible = window_.overlays().panel_visible(PanelSlot::ShortcutEditor);
    if (s.editor_visible && !was_visible) {
        fit_to_window();
        scroll_->verticalScrollBar()->setValue(0);
    }
    window_.overlays().show_panel(PanelSlot::ShortcutEditor, s.editor_visible);
}

void ShortcutEditor::reveal(QWidget* field, int keyboard_height)
{
    keep_room_for_keyboard();
    // The keyboard covers the bottom of the window: the field moves up into what is left.
    const QWidget* frame = window_.centralWidget();
    // For example, a frame 800 high with a 300-pixel keyboard puts the keyboard's top at 500. A
    // 44-pixel field whose bottom sits at 520 needs 22 pixels spare, and 542 > 500, so the content
    // scrolls by 42. The field's position is mapped through the current scroll offset, so repeated
    // calls do not add up.
    const int keyboard_top = frame->height() - keyboard_height;
    const int field_bottom = field->mapTo(frame, QPoint(0, field->height())).y();
    const int spare = field->height() / 2;
    if (field_bottom + spare > keyboard_top) {
        QScrollBar* bar = scroll_->verticalScrollBar();
        bar->setValue(bar->value() + field_bottom + spare - keyboard_top);
    }
}
