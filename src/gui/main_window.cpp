/*
 * Builds the main window: a file column beside a work column of top bar, progress strip, find bar,
 * editor area and button bar. Overlays, help and the on-screen keyboard lie over the central
 * widget. The constructor's order matters: layout, menu, signal wiring, loading the settings, then
 * the settings parts, which rescale checks for before doing anything. Models in the context
 * (window state, transfer controller, settings panel, files) signal the window, which redraws. The
 * window's filter on the whole application watches for central resizes, taps beside floating lists
 * and Escape. Closing runs through closeEvent, close_decided and ask_stop_transfer, which share
 * close_agreed_ and close_after_save_ to wait for transfers, questions and the save panel.
 */
#include "gui/main_window.h"

#include "app/app_context.h"
#include "app/startup.h"
#include "app/touch_scale.h"
#include "config/settings_store.h"
#include "app/window_actions.h"
#include "base/about_text.h"
#include "base/error_report.h"
#include "base/message_box.h"
#include "base/question.h"
#include "gui/about_box.h"
#include "gui/backplot_area.h"
#include "gui/box_look.h"
#include "gui/button_bar.h"
#include "gui/file_column.h"
#include "gui/file_panels.h"
#include "gui/find_bar.h"
#include "gui/floating_list_geometry.h"
#include "gui/folder_chooser_dialog.h"
#include "gui/help_panel.h"
#include "gui/keyboard_dock.h"
#include "gui/keyboard_view.h"
#include "gui/machine_chooser.h"
#include "gui/new_format_panel.h"
#include "gui/program_view.h"
#include "gui/progress_strip.h"
#include "gui/settings_panel.h"
#include "gui/shortcut_chooser.h"
#include "gui/shortcut_editor.h"
#include "gui/top_bar.h"
#include "gui/touch_menu.h"
#include "gui/touch_scaling.h"
#include "transfer/serial_port.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>


MainWindow::MainWindow(std::unique_ptr<SerialPort> port, const QString& executable_folder,
                       const QString& documents_folder)
    : ctx_(std::make_unique<AppContext>(*this, std::move(port)))
{
    // Opening a page hides the keyboard first, so it cannot cover the help panel. The result tells
    // whether the page showed.
    open_url = [this](const QUrl& url) {
        keyboard_->hide_keyboard();
        return help_->open(url);
    };
    build_layout();
    build_menu();
    connect_actions();
    connect_controller();
    // The settings load after the wiring, so signals raised while loading already reach the
    // widgets.
    run_guarded(*this, [&] { load_settings_at_start(*ctx_, executable_folder, documents_folder); });
    build_settings_parts();
    show_display_size_choice();
    about_ = new AboutBox(about_text(ctx_->version), this);
    // An application-wide filter: every object's events pass through eventFilter below. The
    // destructor removes it.
    qApp->installEventFilter(this);
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

KeyboardAttachment& MainWindow::keyboard()
{
    return *keyboard_;
}

void MainWindow::build_layout()
{
    central_ = new QWidget(this);
    central_->setObjectName(QStringLiteral("MainArea"));
    auto* outer = new QHBoxLayout(central_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    files_ = new FileColumn(central_);
    outer->addWidget(files_);

    auto* work = new QVBoxLayout();
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    outer->addLayout(work, 1);

    top_ = new TopBar(central_);
    work->addWidget(top_);
    progress_ = new ProgressStrip(central_);
    work->addWidget(progress_);
    find_ = new FindBar(central_);
    work->addWidget(find_);
    editor_ = new ProgramView(ctx_->document, central_);
    editor_->setObjectName(QStringLiteral("ProgramEditor"));
    // The layout holds the backplot area, which holds the editor; the editor is not added to the
    // layout directly.
    editor_area_ = new BackplotArea(*ctx_, editor_, central_);
    work->addWidget(editor_area_, 1);
    bar_ = new ButtonBar(central_);
    // The bar starts at normal_bar_height_; apply_bar_height changes its height later.
    bar_->setFixedHeight(normal_bar_height_);
    work->addWidget(bar_);

    // Overlays, help and the keyboard are children of central_ created after the laid-out widgets,
    // so they are drawn above them. None of them is in a layout; frame_resized sets their
    // geometry.
    overlays_ = new OverlayLayer(central_);
    help_ = new HelpPanel(central_);
    keyboard_ = new KeyboardDock(central_, editor_);
    // The model asks the context every time, so a change to Auto Keyboard applies at once.
    keyboard_->model().auto_keyboard = [this] { return ctx_->auto_keyboard; };
    // The find text uses the letters layout and the line number uses the numbers layout. Neither
    // has a reveal, so the find bar is never shifted for the keyboard.
    keyboard_->attach_field(find_->find_field(), KeyboardFieldOptions{keyboard_target::find_text, false, {}});
    keyboard_->attach_field(find_->line_field(), KeyboardFieldOptions{keyboard_target::go_to_line, true, {}});
    central_->installEventFilter(this);

    setCentralWidget(central_);
    resize(768, 480); // the design size, until the window is shown maximised
    top_->set_flow_led(false);
}

void MainWindow::build_menu()
{
    menu_ = new TouchMenu(this);
    menu_->setObjectName(QStringLiteral("WindowMenu"));
    menu_->add(QStringLiteral("About..."), [this] { run_command(kCommandAbout); });
    menu_->add(QStringLiteral("Help\tF1"), [this] { run_command(kCommandHelp); });
    menu_->add(QStringLiteral("Find..."), [this] { open_find(false); });
    menu_->add(QStringLiteral("Go to Line..."), [this] { open_find(true); });
    // This entry does not act itself: it opens the size menu under the menu button.
    menu_->add(display_size_caption(), [this] {
        QToolButton* b = top_->menu_button();
        size_menu_->popup_at(b->mapToGlobal(QPoint(0, b->height())));
    });

    size_menu_ = new TouchMenu(this);
    size_menu_->setObjectName(QStringLiteral("DisplaySizeMenu"));
    // One entry for each scale step, each holding its own percent.
    for (const int percent : touch_scale_steps())
        size_menu_->add(touch_scale_caption(percent), [this, percent] { choose_display_size(percent); });
    show_display_size_choice();
}

QString MainWindow::display_size_caption() const
{
    return QStringLiteral("Display Size\t") + touch_scale_caption(ctx_->touch_scale);
}

void MainWindow::show_display_size_choice()
{
    // The entry names the size in use; the size menu marks it.
    if (QAbstractButton* entry = menu_->entry(QStringLiteral("Display Size")))
        entry->setText(display_size_caption());
    // The chosen step shows a check mark after a tab and has the accessible description "Chosen";
    // every other step loses both.
    for (const int percent : touch_scale_steps())
        if (QAbstractButton* entry = size_menu_->entry(touch_scale_caption(percent))) {
            const bool chosen = percent == ctx_->touch_scale;
            entry->setText(touch_scale_caption(percent) + (chosen ? QStringLiteral("\t\u2714") : QString()));
            entry->setAccessibleDescription(chosen ? QStringLiteral("Chosen") : QString());
        }
}

void MainWindow::choose_display_size(int percent)
{
    // The setting is stored first; then the captions and the scale follow it.
    run_guarded(*this, [&] { choose_touch_scale(*ctx_, percent); });
    show_display_size_choice();
    rescale();
}

double MainWindow::display_scale() const
{
    return touch_scale_of(this);
}

void MainWindow::rescale()
{
    if (!settings_)
        return; // the parts are still being built
    const double factor = touch_scale_factor(ctx_->touch_scale, central_->size());
    // After the first pass, a factor equal to the one already applied changes nothing. The first
    // call applies even the current factor.
    if (scaled_once_ && factor == touch_scale_of(this))
        return;
    scaled_once_ = true;
    // The window gets the factor first, then the overlays and the file column. Then the frame is
    // laid out again, before the bar, top bar and settings parts adjust themselves.
    apply_touch_scale(this, factor);
    overlays_->set_scale(factor);
    files_->set_scale(factor);
    frame_resized();
    bar_->rescaled();
    top_->rescaled();
    settings_->rescaled();
    machines_->rescaled();
    shortcut_chooser_->rescaled();
}

void MainWindow::connect_actions()
{
    AppContext& ctx = *ctx_;
    // An open settings panel closes first and saves at once, before the transfer
    // reopens the port; a save that fails keeps the panel open and starts nothing.
    connect(bar_->send(), &QPushButton::clicked, this, [&ctx] {
        if (ctx.settings_panel.close_before_transfer())
            ctx.controller().start_send();
    });
    connect(bar_->receive(), &QPushButton::clicked, this, [this, &ctx] {
        // A receive also needs receive_checked to agree before the strip shows a receive.
        if (ctx.settings_panel.close_before_transfer() && receive_checked(ctx))
            progress_->receive_started();
    });
    connect(bar_->reset(), &QPushButton::clicked, this, [&ctx] {
        // Reset closes the settings panel, then resets the controller.
        ctx.settings_panel.close();
        ctx.controller().reset();
    });
    connect(bar_->clear(), &QPushButton::clicked, this, [&ctx] { clear_clicked(ctx); });
    connect(bar_->save(), &QPushButton::clicked, this, [&ctx] { ctx.files.open_save_panel_for_editor(); });

    connect(top_->edit_button(), &QToolButton::clicked, this, [this] { keyboard_->edit_button(); });
    connect(top_->menu_button(), &QToolButton::clicked, this, [this] {
        QToolButton* b = top_->menu_button();
        menu_->popup_at(b->mapToGlobal(QPoint(0, b->height())));
    });
    connect(keyboard_, &KeyboardDock::changed, this, [this] {
        apply_bar_height();
        // The editor area makes room only when the keyboard is up and types into the editor; a
        // keyboard for a field leaves the area alone.
        editor_area_->set_keyboard_up(keyboard_->model().visible() && keyboard_->model().editor_attached());
    });
    connect(top_->plot_button(), &QToolButton::toggled, editor_area_, &BackplotArea::show_plot);
    connect(editor_area_, &BackplotArea::note, top_, &TopBar::show_note);
    // The keyboard stays above any panel, so the panel's fields can be typed into.
    connect(overlays_, &OverlayLayer::panel_visibility_changed, this, [this] { keyboard_->view()->raise(); });

    connect(editor_, &ProgramView::key_released, this, [&ctx] { editor_key_released(ctx); });
    connect(editor_, &ProgramView::changed_by_touch, this, [&ctx] { editor_changed_by_touch(ctx); });
    connect(editor_, &ProgramView::clicked, this, [&ctx] { editor_clicked(ctx); });
    connect(editor_, &ProgramView::find_requested, this, [this] { open_find(false); });
    connect(editor_, &ProgramView::go_to_line_requested, this, [this] { open_find(true); });
    connect(find_, &FindBar::find, this, &MainWindow::find);
    connect(find_, &FindBar::go_to_line, this, &MainWindow::go_to_line);
    // Closing the find bar gives the focus back to the editor.
    connect(find_, &FindBar::closed, this, [this] { editor_->setFocus(); });

    // The file column shows the browser's list and hands clicks back to it; the save
    // and delete panels follow the program-files code.
    files_->bind(ctx, *keyboard_);
    file_panels_ = new FilePanels(*this);
    connect(file_panels_, &FilePanels::save_panel_closed, this, [this] {
        // The window waited for this save; it closes once the text is safe.
        if (!std::exchange(close_after_save_, false))
            return;
        // A save that left the document modified keeps the window open. Otherwise the close is
        // posted to the event loop, not run inside this signal.
        if (!ctx_->document.modified())
            QTimer::singleShot(0, this, &QWidget::close);
    });
    // Either typing_finished signal hides the keyboard.
    connect(&ctx.files, &ProgramFiles::typing_finished, this, [this] { keyboard_->hide_keyboard(); });
    connect(&ctx.shortcuts, &DirectoryShortcuts::typing_finished, this, [this] { keyboard_->hide_keyboard(); });
}

void MainWindow::build_settings_parts()
{
    settings_ = new SettingsPanel(*this);
    machines_ = new MachineChooser(*this);
    new_format_ = new NewFormatPanel(*this);
    shortcut_chooser_ = new ShortcutChooser(*this);
    shortcut_editor_ = new ShortcutEditor(*this);
    SettingsPanelModel& model = ctx_->settings_panel;
    // The settings model reaches the keyboard and the folder dialog only through these callbacks.
    model.hide_keyboard = [this] { keyboard_->hide_keyboard(); };
    model.keyboard_visible = [this] { return keyboard_->model().visible(); };
    model.choose_folder = [this](const QString& start) {
        // An empty start folder falls back to the context's current folder. The dialog's empty
        // result on Cancel is passed on unchanged.
        return FolderChooserDialog::choose(start.isEmpty() ? ctx_->current_folder : start, this);
    };
    connect(&model, &SettingsPanelModel::refused, top_, &TopBar::show_note);
    connect(top_->settings_button(), &QToolButton::clicked, this, [this] {
        // A settings button press is run through run_guarded, like the other settings work here.
        run_guarded(*this, [this] { ctx_->settings_panel.settings_button(); });
    });
}

void MainWindow::connect_controller()
{
    // What the window state says is drawn here.
    WindowState& state = ctx_->window_state;
    connect(&state, &WindowState::status_changed, top_,
            [this](const QString& text, StatusColour colour) { top_->set_status(text, colour == StatusColour::Mazatrol); });
    connect(&state, &WindowState::flow_changed, top_, &TopBar::set_flow_led);
    connect(&state, &WindowState::buttons_enabled_changed, bar_, [this](bool enabled) {
        for (QPushButton* b : {bar_->send(), bar_->receive(), bar_->save(), bar_->clear()})
            b->setEnabled(enabled);
    });
    // The document carries the lock; the view only draws it (no caret while locked).
    connect(&state, &WindowState::editor_lock_changed, editor_, [this] { editor_->viewport()->update(); });
    connect(&ctx_->document, &ProgramDocument::file_path_changed, top_,
            [this](const QString& path) { top_->set_file_name(QFileInfo(path).fileName()); });

    TransferController& controller = ctx_->controller();
    connect(&controller, &TransferController::progress, this,
            [this](int line, int lines) { progress_->send_progress(line, lines, ctx_->document, ctx_->copy); });
    connect(&controller, &TransferController::receive_progress, progress_, &ProgressStrip::receive_progress);
    connect(&controller, &TransferController::finished, progress_, [this] {
        // A send stopped partway shows the line where it stopped, out of the total; otherwise the
        // strip shows the transfer as finished.
        if (const auto stop = ctx_->controller().send_stopped_at())
            progress_->stopped(stop->line, stop->lines);
        else
            progress_->finished();
    });
    // What the machine sent during a send besides XON and XOFF was left out of the
    // program; the operator hears of it once, under the status.
    connect(&controller, &TransferController::finished, top_, [this] {
        qint64& ignored = ctx_->transfer.ignored_bytes;
        if (ignored > 0)
            top_->show_note(
                QStringLiteral("The machine also sent %1 bytes during the send; they were not stored").arg(ignored));
        // The count is zeroed after every finished transfer, whether a note was shown or not.
        ignored = 0;
    });
    connect(&controller, &TransferController::status_kind_changed, top_, &TopBar::set_status_kind);
}

void MainWindow::open_find(bool go_to_line)
{
    find_->open(go_to_line ? FindBar::Mode::GoToLine : FindBar::Mode::Find);
}

void MainWindow::find(const QString& text, bool forward)
{
    // An empty search does nothing; it does not even clear the result line.
    if (text.isEmpty())
        return;
    const bool found = editor_->editor().find(text, forward);
    find_->set_result(found ? QString() : QStringLiteral("Not found"));
    // Only a hit updates the caret state through caret_chosen; a miss leaves it and shows "Not
    // found".
    if (found)
        caret_chosen(*ctx_);
}

void MainWindow::go_to_line(int line)
{
    editor_->editor().go_to_line(line);
    caret_chosen(*ctx_);
    // The result line is cleared after every go to line; no miss is reported here.
    find_->set_result(QString());
}

void MainWindow::run_command(int number)
{
    switch (number) {
    case kCommandAbout: show_about(); break;
    case kCommandHelp: show_help(); break;
    // Other command numbers are ignored.
    default: break;
    }
}

void MainWindow::show_about()
{
    about_->exec();
}

void MainWindow::show_help()
{
    const QString path = help_page_path(*ctx_);
    // A missing file and a page that loads empty both get the same warning, naming the path.
    if (!QFileInfo::exists(path)) {
        show_message(*this, missing_help_message(), path, KindWarningOk);
        return;
    }
    if (!open_url(QUrl::fromLocalFile(path)))
        show_message(*this, missing_help_message(), path, KindWarningOk);
}

void MainWindow::raise_from_other_instance()
{
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    show();
    raise();
    activateWindow();
}

void MainWindow::show_on_screen()
{
    // Without a window manager nothing maximises the window: it takes the area itself.
    if (const QScreen* s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // Once the context records that the window was shown, later show events skip the start-up
    // work.
    if (ctx_->browser.window_shown)
        return;
    run_guarded(*this, [&] { open_last_machine_and_folder(*ctx_); });
    size_button_bar();
    // Once more after the first layout pass, as the first listing does.
    QTimer::singleShot(10, this, [this] { size_button_bar(); });
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (transfer_running(*ctx_)) {
        // A running transfer blocks the close. The question is asked without blocking, and a Yes
        // closes the window again later.
        event->ignore();
        close_agreed_ = false; // the text is asked about again once the transfer stops
        ask_stop_transfer();
        return;
    }
    CloseStep step = CloseStep::Stay;
    // close_agreed_ is used up here: a close agreed by close_decided goes straight through once.
    if (std::exchange(close_agreed_, false))
        step = CloseStep::Close;
    else
        run_guarded(*this, [&] { step = close_requested(*ctx_, [this](CloseStep later) { close_decided(later); }); });
    if (step != CloseStep::Close) {
        // Asking leaves close_after_save_ as it was. Stay sets it to false. StayForSave sets it to
        // true only while the save panel is visible, so that panel's closing can finish the close.
        if (step != CloseStep::Asking)
            close_after_save_ = step == CloseStep::StayForSave && ctx_->files.save_panel.visible;
        event->ignore();
        return;
    }
    // The last machine is remembered only on a close that goes through.
    run_guarded(*this, [&] { remember_last_machine(*ctx_); });
    event->accept();
}

void MainWindow::close_decided(CloseStep step)
{
    if (step == CloseStep::Close) {
        // Closing goes on from the event loop, past the box that answered.
        close_agreed_ = true;
        // If close_agreed_ is cleared before the timer fires, no close happens.
        QTimer::singleShot(0, this, [this] {
            if (close_agreed_)
                close();
        });
        return;
    }
    close_after_save_ = step == CloseStep::StayForSave && ctx_->files.save_panel.visible;
}

void MainWindow::ask_stop_transfer()
{
    // Only one stop question at a time: a second close only raises the open one.
    if (stop_question_) {
        stop_question_->raise();
        return;
    }
    // A close can come while a send lets the event loop run from inside its waits; a
    // box run there with exec() would hold the send until it is answered. This one
    // opens and returns: the send goes on, and the answer comes as a signal.
    auto* box = new QMessageBox(this);
    fill_box(*box, compose_message(stop_transfer_question(), QString()), message_box_look(KindConfirmYesNo));
    // The box deletes itself when closed; stop_question_ is cleared in finished, before that.
    box->setAttribute(Qt::WA_DeleteOnClose);
    stop_question_ = box;
    connect(box, &QMessageBox::finished, this, [this, box] {
        stop_question_ = nullptr;
        // Any answer but Yes, including closing the box, keeps the transfer and the window.
        if (box->clickedButton() != box->button(QMessageBox::Yes))
            return;
        run_guarded(*this, [this] { ctx_->controller().reset(); });
        // Closing goes on from the event loop, once the stopped send has unwound.
        QTimer::singleShot(0, this, &QWidget::close);
    });
    box->open();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // When rescale applies a new factor, it lays out the frame itself. frame_resized is called
    // here only when the factor stayed the same.
    if (watched == central_ && event->type() == QEvent::Resize) {
        const double before = touch_scale_of(this);
        rescale();
        if (touch_scale_of(this) == before)
            frame_resized();
    }
    // Every press or touch start anywhere in the application goes to tapped, which ignores widgets
    // of other windows.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin)
        tapped(qobject_cast<QWidget*>(watched));
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // An Escape release in this window hides an open keyboard; the event still goes on to its
        // widget.
        if (widget && widget->window() == this && keyboard_->model().visible())
            keyboard_->hide_keyboard();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::tapped(QWidget* widget)
{
    if (!widget || widget->window() != this)
        return;
    // A tap beside an open floating list closes it; its own drop-down toggles it.
    const auto beside = [widget](const QWidget* list, const QWidget* dropdown) {
        // A tap counts as beside when the list is shown and the tapped widget is neither the list,
        // inside the list, the drop-down, nor inside the drop-down. A tap on the drop-down is left
        // to its own handling.
        return list->isVisible() && !list->isAncestorOf(widget) && widget != list && widget != dropdown
               && !dropdown->isAncestorOf(widget);
    };
    if (beside(panel_slot(PanelSlot::FormatList), top_->machine_dropdown()))
        ctx_->machine_formats.close_machine_list();
    if (beside(panel_slot(PanelSlot::Shortcuts), shortcut_chooser_->dropdown()))
        ctx_->shortcuts.close_shortcut_list();
}

void MainWindow::frame_resized()
{
    const QRect area = central_->rect();
    // The file column takes its minimum width at the left, and the work area gets the rest at full
    // height. With a 1024-wide area and a 256-wide column, the work area starts at x 256 and is
    // 768 wide.
    const int column_width = files_->minimumWidth();
    const QRect column(0, 0, column_width, area.height());
    const QRect work(column_width, 0, area.width() - column_width, area.height());
    // The settings panel is parked again; the floating lists follow the height.
    overlays_->relayout(area, work, column);
    // The bar is sized here only once the window has been shown.
    if (ctx_->browser.window_shown)
        size_button_bar();
    // In design pixels: the rows that fit the window at its display size.
    const double design_height = area.height() / overlays_->scale();
    // The format list is 225 wide here. While it is open, MachineChooser::place_list sets its
    // width from its texts instead.
    overlays_->set_size(PanelSlot::FormatList,
                        QSize(225, static_cast<int>(floating_list_height(design_height,
                                                                          static_cast<int>(ctx_->machine_list.size())))));
    // The shortcut list takes the file column's width and a height for its own number of items.
    overlays_->set_size(PanelSlot::Shortcuts,
                        QSize(FileColumn::kWidth,
                              static_cast<int>(floating_list_height(design_height, static_cast<int>(ctx_->shortcuts.list_items.size())))));
    // The keyboard is placed for the new size before apply_bar_height reads the view's size.
    keyboard_->place(area.size());
    help_->setGeometry(area);
    apply_bar_height();
}

void MainWindow::size_button_bar()
{
    // The bar's normal height depends on the width of the work area beside the file column.
    normal_bar_height_ = bar_->normal_height_for(central_->width() - files_->minimumWidth());
    apply_bar_height();
}

void MainWindow::apply_bar_height()
{
    // The keyboard leaves the transfer buttons free and the editor's caret in sight.
    const KeyboardModel& keys = keyboard_->model();
    KeyboardView* view = keyboard_->view();
    const int column_width = files_->minimumWidth();
    const int work_width = central_->width() - column_width;
    // place_keyboard gets the frame and keyboard sizes, the column edge, where the transfer
    // buttons start, the normal bar height and the keyboard's state. It returns the bar height,
    // how much of the editor the keyboard covers, and the keyboard's x.
    const KeyboardPlace place = place_keyboard({central_->size(), view->size(), column_width,
                                                column_width + bar_->buttons_left_for(work_width),
                                                normal_bar_height_, keys.visible(), keys.editor_attached()});
    const int height = place.bar_height;
    // The height is set only when the height or the minimum height differs, so an unchanged bar is
    // left alone.
    if (bar_->height() != height || bar_->minimumHeight() != height)
        bar_->setFixedHeight(height);
    editor_->set_covered_bottom(place.editor_cover);
    if (keys.visible()) {
        // Only x comes from place; the keyboard stays on the bottom edge of the central widget and
        // above its siblings.
        view->move(place.x, central_->height() - view->height());
        view->raise();
    }
}
