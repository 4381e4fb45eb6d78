/*
 * Each function forwards to the session's signals or status line. free_line() also stops the
 * end-of-file timer and drops a pending send request before it unlocks the editor.
 */
#include "transfer/line_report.h"

#include "base/ui_text.h"
#include "transfer/transfer_context.h"

void report_status(TransferContext& ctx, const QString& text)
{
    ctx.session().show_status(text);
}

void hold_line(TransferContext& ctx)
{
    emit ctx.session().line_held(true);
}

void free_line(TransferContext& ctx)
{
    ctx.link.end_of_file_timer.stop();
    ctx.transfer.send_requested = false;
    set_transfer_lock(ctx, false);
    emit ctx.session().line_held(false);
}

void set_transfer_lock(TransferContext& ctx, bool locked)
{
    emit ctx.session().transfer_lock_changed(locked);
}

void report_receive_finished(TransferContext& ctx)
{
    set_transfer_lock(ctx, false);
    report_status(ctx, ui_text().finished_receiving);
    // A receive that brought no lines leaves the document's modified flag as it was.
    if (ctx.document.line_count() > 0)
        ctx.document.set_modified(true);
}
