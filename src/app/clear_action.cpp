/*
 * The Clear button: it stops transfers, asks about saving, and on No empties the editor, keeping
 * short text on the clipboard.
 */
#include "app/clear_action.h"

#include "app/app_context.h"
#include "base/host.h"
#include "base/message_box.h"

void clear_editor_to_clipboard(AppContext& ctx)
{
    // The send stops before the text it reads is cleared.
    ctx.transfer.sending = false;
    // An empty editor has nothing to keep: the clipboard keeps what the operator put there.
    const bool has_text = ctx.document.line_count() > 1 || (!ctx.document.empty() && !ctx.document.line_text(1).isEmpty());
    // A single empty line counts as no text, so the clipboard is not overwritten with nothing.
    if (has_text && ctx.document.line_count() < kClipboardLineLimit) {
        ctx.document.select_all();
        ctx.host.set_clipboard_text(ctx.document.text());
    }
    ctx.document.clear_program();
    // The cleared editor no longer names the old file, so a later save cannot overwrite it.
    ctx.document.set_file_path(QString());
}

void clear_editor_checked(AppContext& ctx)
{
    ctx.link.end_of_file_timer.stop();
    ctx.link.receive_end_timer.stop();
    // Timers, flags and the transfer lock are all reset before asking, so nothing runs while the
    // question waits.
    ctx.transfer.cancel_requested = true;
    ctx.transfer.sending = false;
    ctx.transfer.select_start_request = false;
    ctx.transfer.receiving = false;
    ctx.report_end(TransferOutcome::cancelled());
    ctx.window_state.set_transfer_lock(false);
    ctx.files.ask_save_text([&ctx](MessageAnswer answer) {
        switch (answer) {
        // Yes only opens the save panel and leaves the editor as it is; No clears it and reopens
        // the port when it is shut; any other answer does nothing.
        case AnswerYes:
            ctx.files.open_save_panel_for_editor();
            break;
        case AnswerNo:
            clear_editor_to_clipboard(ctx);
            if (!ctx.link.port_open())
                ctx.link.open_port_and_start_request();
            ctx.link.show_port_state();
            break;
        default:
            break;
        }
    });
}
