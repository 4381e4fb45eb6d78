#include "transfer/line_closed.h"

#include "transfer/transfer_context.h"
#include "base/ui_text.h"
#include "transfer/line_session.h"
#include "transfer/receive_engine.h"
#include "transfer/line_report.h"

QString line_closed_text(const QString& reason)
{
    return ui_text().line_closed + QStringLiteral(": ") + reason;
}

QString send_stopped_text(const TransferState& t)
{
    return t.line_closed.isEmpty() ? ui_text().send_cancelled : line_closed_text(t.line_closed);
}

void on_port_line_closed(TransferContext& ctx, const QString& reason)
{
    TransferState& t = ctx.transfer;
    t.line_closed = reason.isEmpty() ? QStringLiteral("no reason given") : reason;
    const QString status = line_closed_text(t.line_closed);
    // An end mark had come: the program is whole, so that receive finishes as it would.
    if (ctx.link.receive_end_timer.isActive())
        receive_end_timeout(ctx);
    // Every loop and wait of the engines ends at its next look at this flag.
    t.cancel_requested = true;
    // A quiet line after a lost one says nothing about the program being complete.
    ctx.link.end_of_file_timer.stop();
    ctx.link.close_port();
    // Nothing can flow on a line that is gone.
    ctx.session().set_flow(false);

    if (is_mazatrol_file_type(ctx.copy.file_type) && ctx.transfer_events.announce_exchange_line_lost(status))
        return;
    if (t.sending) {
        // The send loop is further down this call stack; it ends at its next check
        // and reports the loss itself.
        report_status(ctx, status);
        ctx.session().kick();
        return;
    }
    const bool armed = t.wait_for_xon || t.wait_for_cts;
    t.wait_for_xon = false;
    t.wait_for_cts = false;
    const bool was_receiving = t.receiving;
    if (was_receiving) {
        // What came in stays in the editor, an unfinished last line with it.
        if (!t.rx_line.isEmpty()) {
            const QByteArray line = t.rx_line;
            t.rx_line.clear();
            receive_line_intake(ctx, line);
            ctx.link.end_of_file_timer.stop();
        }
        t.receiving = false;
        t.last_line = true;
    }
    if (armed || was_receiving)
        free_line(ctx);
    report_status(ctx, status);
    ctx.report_end(TransferOutcome::failed(status));
    // Lines a script queued are dropped.
    ctx.session().kick();
}
