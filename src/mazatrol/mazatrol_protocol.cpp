#include "mazatrol/mazatrol_protocol.h"

#include "mazatrol/mazatrol_context.h"
#include "base/error_report.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "transfer/line_report.h"

void send_mazatrol_message(MazatrolContext& ctx, const QByteArray& text)
{
    // The bytes go out as they are: a detour through text and the code page would
    // turn the bytes 0x80 to 0x9F of a block into "?".
    if (!ctx.transfer.cancel_requested)
        ctx.link.write_string(text);
}

void close_mazatrol_files(MazatrolContext& ctx)
{
    keep_unfinished_receive_file(ctx);
}

QString keep_unfinished_receive_file(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    // A step still being answered has lost its file: it goes no further.
    abandon_mazatrol_steps(ctx);
    if (x.send_file.isOpen())
        x.send_file.close();
    SafeFileWriter& file = x.receive_file;
    if (!file.is_open())
        return QString();
    if (file.writes_in_place()) {
        // A device chosen as the receive file: what was written has gone out already.
        file.commit();
        return QString();
    }
    if (file.size() == 0) {
        // Nothing came in: nothing is made, and an old file of that name stays.
        file.discard();
        return QString();
    }
    const QString partial = file.resolved_target() + QStringLiteral(".partial");
    if (!file.commit_as(partial)) {
        show_error(ctx.host, QStringLiteral("Cannot keep the blocks received in \"%1\". %2")
                                 .arg(partial, file.error_string()));
        return QString();
    }
    x.kept_partial = partial;
    return partial;
}

void stop_mazatrol_exchange(MazatrolContext& ctx, const QString& status)
{
    TransferState& t = ctx.transfer;
    t.cancel_requested = true;
    t.rx_line.clear();
    ctx.link.mazatrol_handover_timer.stop();
    keep_unfinished_receive_file(ctx);
    t.sending = false;
    free_line(ctx);
    report_status(ctx, status);
    ctx.report_end(TransferOutcome::failed(status));
}

bool mazatrol_take_char(MazatrolContext& ctx, char byte)
{
    TransferState& t = ctx.transfer;
    if (t.rx_line.size() >= kMaxMazatrolMessage) {
        stop_mazatrol_exchange(ctx, QStringLiteral("Message Too Long"));
        return false;
    }
    t.rx_line.append(byte);
    return true;
}

bool mazatrol_end_of_message(MazatrolContext& ctx)
{
    TransferState& t = ctx.transfer;
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (t.rx_line.size() == 1 && t.rx_line.front() == kMazEot) {
        // Two empty messages in a row.
        t.rx_line.clear();
        return false;
    }
    qsizetype end = t.rx_line.size();
    while (end > 0 && static_cast<unsigned char>(t.rx_line.at(end - 1)) <= 32)
        --end;
    t.rx_line.truncate(end);
    t.rx_line.append(kMazEot);

    switch (x.mazatrol_direction) {
    case kMazatrolReceive: {
        if (t.rx_status_pending) {
            t.rx_status_pending = false;
            report_status(ctx, ui_text().receiving_data);
        }
        QByteArray message;
        message.swap(t.rx_line);
        mazatrol_receive_step(ctx, message);
        break;
    }
    case kMazatrolSend:
        if (t.rx_status_pending) {
            t.rx_status_pending = false;
            report_status(ctx, ui_text().sending_data);
        }
        // An empty message stays and becomes the first character of the next one.
        if (t.rx_line.size() > 1) {
            x.last_exchange_text.clear();
            x.last_exchange_text.swap(t.rx_line);
            ctx.link.mazatrol_handover_timer.start();
        }
        break;
    default:
        // No Mazatrol transfer has been started: the message has nowhere to go.
        t.rx_line.clear();
        break;
    }
    return true;
}

void mazatrol_handover_timeout(MazatrolContext& ctx)
{
    ctx.link.mazatrol_handover_timer.stop();
    TransferState& t = ctx.transfer;
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (!t.sending || t.cancel_requested || !is_mazatrol_file_type(ctx.copy.file_type))
        return;
    if (mazatrol_step_running(ctx)) {
        // Taken up once the step being answered is done.
        x.send_message_waiting = true;
        return;
    }
    const QByteArray message = x.last_exchange_text;
    mazatrol_send_step(ctx, message);
}

void mazatrol_reset_steps(MazatrolContext& ctx)
{
    const QString kept = keep_unfinished_receive_file(ctx);
    if (!kept.isEmpty())
        report_status(ctx, QStringLiteral("Partial Program Kept in %1").arg(kept));
    ctx.transfer.wait_for_xon = false;
    // A receive still waiting for its file name ends with the Reset: its panel closes,
    // so a later Save there cannot start an exchange nobody follows.
    if (ctx.files.save_panel.visible && ctx.files.save_panel.kind == kSaveMazatrol)
        ctx.files.set_save_panel_visible(false);
}
