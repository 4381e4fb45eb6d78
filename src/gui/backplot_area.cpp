#include "gui/backplot_area.h"

#include "app/app_context.h"
#include "app/backplot_model.h"
#include "app/restart_action.h"
#include "app/window_actions.h"
#include "base/program_document.h"
#include "gui/backplot_panel.h"
#include "gui/program_view.h"
#include "gui/touch_menu.h"
#include "gui/touch_scaling.h"

#include <QBoxLayout>
#include <QPointer>
#include <QLabel>
#include <QPushButton>

// The editor is reparented into column_ below the start bar. Restart Here is offered both by the
// bar's button and by the editor's touch menu, and the menu entry is enabled only while the
// document is writable.
BackplotArea::BackplotArea(AppContext& ctx, ProgramView* editor, QWidget* parent)
    : QWidget(parent), ctx_(ctx), editor_(editor)
{
    setObjectName(QStringLiteral("EditorArea"));
    layout_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    column_ = new QWidget(this);
    auto* column = new QVBoxLayout(column_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    start_bar_ = new QWidget(column_);
    start_bar_->setObjectName(QStringLiteral("StartBar"));
    start_bar_->setAttribute(Qt::WA_StyledBackground);
    start_bar_->setStyleSheet(QStringLiteral("#StartBar { background: #3a3a3a; } QLabel { color: white; }"));
    auto* row = new QHBoxLayout(start_bar_);
    row->setContentsMargins(10, 3, 6, 3);
    start_text_ = new QLabel(start_bar_);
    start_text_->setObjectName(QStringLiteral("StartBarText"));
    start_text_->setAccessibleName(QStringLiteral("Send start"));
    QFont f = start_text_->font();
    f.setPointSize(13);
    start_text_->setFont(f);
    row->addWidget(start_text_, 1);
    start_restart_ = new QPushButton(QStringLiteral("Restart Here"), start_bar_);
    start_restart_->setObjectName(QStringLiteral("StartBarRestart"));
    start_restart_->setAccessibleName(QStringLiteral("Restart Here"));
    // NoFocus means pressing the button does not take focus away from the editor.
    start_restart_->setFocusPolicy(Qt::NoFocus);
    start_restart_->setMinimumSize(140, 44);
    start_restart_->setFont(f);
    row->addWidget(start_restart_);
    connect(start_restart_, &QPushButton::clicked, this, [this] { restart_here(); });
    // Stays hidden until refresh_start_bar finds the caret on a line that qualifies.
    start_bar_->hide();
    column->addWidget(start_bar_);
    editor_->setParent(column_);
    column->addWidget(editor_, 1);
    layout_->addWidget(column_, 1);
    editor_->touch_menu()->add(QStringLiteral("Restart Here"), [this] { restart_here(); });
    // The bar is re-checked on caret moves, read-only changes and editor clicks.
    connect(&ctx_.document, &ProgramDocument::caret_moved, this, &BackplotArea::refresh_start_bar);
    connect(&ctx_.document, &ProgramDocument::read_only_changed, this, [this](bool read_only) {
        editor_->touch_menu()->set_enabled(QStringLiteral("Restart Here"), !read_only);
        refresh_start_bar();
    });
    connect(editor_, &ProgramView::clicked, this, &BackplotArea::refresh_start_bar);
}

void BackplotArea::refresh_start_bar()
{
    // A send from a line past the first leaves the machine in whatever state the lines
    // before it set: the bar offers the restart program that sets it first.
    const int line = ctx_.document.caret_line();
    const bool shown = ctx_.panel.select_start && !ctx_.document.read_only() && line > 1
                       && line <= ctx_.document.line_count();
    if (shown) {
        const QString text = QStringLiteral("Send starts at line %1").arg(line);
        start_text_->setText(text);
        start_text_->setAccessibleDescription(text);
    }
    start_bar_->setVisible(shown);
}

BackplotArea::~BackplotArea() = default;

void BackplotArea::make_plot()
{
    // Later calls return here, so the model, the panel and their connections are made only once.
    if (model_)
        return;
    // The model starts from the current caret line and the toolpath options taken from ctx_.copy.
    model_ = new BackplotModel(ctx_.document, toolpath_options(ctx_.copy), this);
    model_->set_caret_line(ctx_.document.caret_line());
    panel_ = new BackplotPanel(*model_, this);
    // Kept hidden until arrange() decides whether it shows.
    panel_->hide();
    layout_->addWidget(panel_, 1);
    connect(panel_->canvas(), &BackplotCanvas::line_tapped, this, &BackplotArea::take_tap);
    connect(&ctx_.document, &ProgramDocument::caret_moved, model_,
            [this] { model_->set_caret_line(ctx_.document.caret_line()); });
    TransferController& controller = ctx_.controller();
    // Only the line is used; the second argument of progress is ignored.
    connect(&controller, &TransferController::progress, model_, [this](int line, int) { model_->set_sent_line(line); });
    // A finished send shows the program as it is again; a stopped one keeps what went
    // out, like the progress strip, until the next transfer.
    connect(&controller, &TransferController::finished, model_, [this] {
        // When send_stopped_at() reports no stop, the sent mark is cleared.
        if (!ctx_.controller().send_stopped_at())
            model_->set_sent_line(0);
    });
    // The window may have been drawn larger before the plot was made.
    apply_touch_scale(panel_, touch_scale_of(window()));
}

void BackplotArea::restart_here()
{
    // make_plot comes first because the restart program is built from the model's builder, which
    // exists only after the plot is made.
    make_plot();
    // The QPointer guards against the callback running after the area is gone; in that case the
    // note is dropped.
    const QPointer<BackplotArea> area(this);
    ::restart_here(ctx_, model_->builder(), ctx_.document.caret_line(), [area](const RestartMade& made) {
        if (!area)
            return;
        emit area->note(QStringLiteral("Restart from line %1: check the start part (lines 1 to %2), then Send")
                            .arg(made.from_line)
                            .arg(made.start_lines));
    });
}

void BackplotArea::take_tap(int line)
{
    // During a transfer the editor follows the send; a tap changes nothing then.
    if (ctx_.window_state.editor_locked())
        return;
    // The caret goes to the tapped line, and then caret_chosen runs as it does for any other caret
    // choice.
    editor_->editor().go_to_line(line);
    caret_chosen(ctx_);
}

void BackplotArea::show_plot(bool shown)
{
    // wanted_ is remembered so that arrange() can bring the plot back, for example when the
    // keyboard goes down. Hiding keeps the model and the panel.
    wanted_ = shown;
    if (shown) {
        make_plot();
        // The format may have changed since: its machine reads the program.
        const ToolpathOptions options = toolpath_options(ctx_.copy);
        const ToolpathOptions& now = model_->builder().options();
        // Only lathe and rapid_rate are compared; a change in either replaces the model's options.
        if (options.lathe != now.lathe || options.rapid_rate != now.rapid_rate)
            model_->set_options(options);
    }
    arrange();
}

bool BackplotArea::plot_shown() const
{
    return panel_ && panel_->isVisible();
}

void BackplotArea::set_keyboard_up(bool up)
{
    keyboard_up_ = up;
    arrange();
}

void BackplotArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void BackplotArea::arrange()
{
    const double factor = touch_scale_of(window());
    // The threshold grows with the touch scale: at a factor of 2 the area must be twice
    // kBesideWidth wide before it goes beside.
    beside_ = width() >= kBesideWidth * factor;
    layout_->setDirection(beside_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Before the plot exists, only the direction changes.
    if (!panel_)
        return;
    // Below the editor the plot takes the larger share: the editor keeps a few lines.
    layout_->setStretchFactor(column_, beside_ ? 1 : 2);
    layout_->setStretchFactor(panel_, beside_ ? 1 : 3);
    // The panel is made tall when it sits beside the editor.
    panel_->set_tall(beside_);
    // Beside the editor the plot stays visible even with the keyboard up; when stacked, it is
    // hidden while the keyboard is up.
    panel_->setVisible(wanted_ && (beside_ || !keyboard_up_));
}
