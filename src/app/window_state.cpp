/*
 * Mirrors the transfer line's and the file panels' signals into plain state and re-emits it for
 * the window. The constructor connects every source, so the object must outlive the
 * TransferContext's signals that reach it. The editor's read-only state is worked out from two
 * separate flags, and a counter of shown statuses lets a cancelled save panel remove only its own
 * "File Saved".
 */
#include "app/window_state.h"

#include "base/ui_text.h"
#include "config/machine_format.h"
#include "transfer/transfer_context.h"

WindowState::WindowState(TransferContext& ctx) : ctx_(ctx)
{
    LineSession& line = ctx.session();
    connect(&line, &LineSession::status_shown, this, &WindowState::show_status);
    // A held line disables the buttons; release enables them again.
    connect(&line, &LineSession::line_held, this, [this](bool held) { set_buttons_enabled(!held); });
    connect(&line, &LineSession::transfer_lock_changed, this, &WindowState::set_transfer_lock);
    connect(&line, &LineSession::flow_changed, this, &WindowState::set_flow_light);
    ProgramFiles& files = ctx.files;
    connect(&files, &ProgramFiles::status_shown, this, &WindowState::show_status);
    connect(&files, &ProgramFiles::panel_lock_changed, this, &WindowState::set_panel_lock);
    connect(&files, &ProgramFiles::program_saved, this, &WindowState::program_saved);
    connect(&files, &ProgramFiles::save_panel_cancelled, this, &WindowState::save_panel_cancelled);
}

void WindowState::show_status(const QString& text)
{
    // Counts every text shown, including empty ones, so save_panel_cancelled can tell whether
    // anything came after "File Saved".
    ++status_number_;
    if (is_mazatrol_file_type(ctx_.copy.file_type)) {
        status_text_ = QStringLiteral("Mazatrol- ") + text;
        status_colour_ = StatusColour::Mazatrol;
    } else {
        status_text_ = text;
        status_colour_ = StatusColour::Normal;
    }
    emit status_changed(status_text_, status_colour_);
}

void WindowState::set_flow_light(bool on)
{
    flow_light_ = on;
    emit flow_changed(on);
}

void WindowState::set_buttons_enabled(bool enabled)
{
    buttons_enabled_ = enabled;
    emit buttons_enabled_changed(enabled);
}

void WindowState::set_transfer_lock(bool locked)
{
    transfer_locked_ = locked;
    apply_editor_lock();
}

void WindowState::set_panel_lock(bool locked)
{
    panel_locked_ = locked;
    apply_editor_lock();
}

void WindowState::apply_editor_lock()
{
    // Both flags are combined here, so each lock's setter only needs to change its own flag.
    const bool locked = editor_locked();
    ctx_.document.set_read_only(locked);
    emit editor_lock_changed(locked);
}

void WindowState::program_saved()
{
    show_status(ui_text().file_saved);
    // Recorded after show_status, which has just raised the counter to this text's number.
    saved_status_ = status_number_;
}

void WindowState::save_panel_cancelled()
{
    // "File Saved" from an earlier save goes; any later status stays.
    if (saved_status_ && *saved_status_ == status_number_)
        show_status(QString());
}
