#include "mazatrol/mazatrol_protocol.h"

#include "mazatrol/mazatrol_context.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "files/file_error.h"
#include "base/path_style.h"
#include "transfer/line_report.h"

#include <QFileInfo>

namespace {

const QByteArray kAck("p08");
const QByteArray kAckEot("p08\x04");
const QByteArray kQueryAnswerEot("q08\x04");
const QByteArray kEndAnswerEot("p0A\x04");

bool file_type_2(const MazatrolContext& ctx)
{
    return ctx.mazatrol_exchange.file_type == 2;
}

// Writes bytes to the receive file; false when that failed. A failed write stops the
// exchange before the error is shown, so no later block lands in a file that has lost
// one. The chosen file is left as it was; the blocks written whole before are kept as
// "NAME.partial".
bool write_received(MazatrolContext& ctx, const QByteArray& bytes)
{
    SafeFileWriter& file = ctx.mazatrol_exchange.receive_file;
    if (file.write(bytes))
        return true;
    QString error = QStringLiteral("Cannot write file \"%1\". %2").arg(file.target(), file.error_string());
    ctx.transfer.cancel_requested = true;
    const QString kept = keep_unfinished_receive_file(ctx);
    if (!kept.isEmpty())
        error += QStringLiteral(" The blocks received before are kept in \"%1\".").arg(kept);
    ctx.transfer.sending = false;
    free_line(ctx);
    ctx.report_end(TransferOutcome::failed(error));
    show_error(ctx.host, error);
    return false;
}

// File type 2, after "p2": a closing block made from the last block stored.
void write_closing_block(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (x.last_exchange_text.isEmpty())
        return; // nothing stored that a closing block could repeat
    const qsizetype stx = x.last_exchange_text.indexOf(kMazStx);
    const QByteArray rest = stx >= 0 ? x.last_exchange_text.mid(stx + 2) : x.last_exchange_text;
    const QByteArray closing = QByteArrayLiteral("p8A10") + kMazStx + '\0' + rest;
    if (write_received(ctx, closing))
        x.last_exchange_text = closing;
}

void receive_block(MazatrolContext& ctx, const QByteArray& message)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    QByteArray block = message;
    const qsizetype stx = block.lastIndexOf(kMazStx);
    if (stx > 0)
        block.remove(0, stx);
    if (block.indexOf("100") == 1 || file_type_2(ctx)) {
        ++x.blocks_received;
        report_status(ctx, QStringLiteral("Received %1 Blocks").arg(x.blocks_received));
    }
    if (file_type_2(ctx))
        block.prepend(kAck);
    if (!write_received(ctx, block))
        return;
    answer_step(ctx, {after_pause([&ctx, block] {
        send_mazatrol_message(ctx, kAckEot);
        if (file_type_2(ctx))
            ctx.mazatrol_exchange.last_exchange_text = block;
    })});
}

// One message, once no step is being answered.
void take_message(MazatrolContext& ctx, const QByteArray& message)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (message.size() > kMazatrolShortMessage) {
        receive_block(ctx, message);
        return;
    }
    if (message == "8q\x04" || message == "q\x04") {
        answer_step(ctx, {reply_after_pause(ctx, kQueryAnswerEot)});
        return;
    }
    if (message.size() == 1 && message.front() == kMazEot)
        return;
    if (message == "p2\x04") {
        answer_step(ctx, {after_pause([&ctx] {
            send_mazatrol_message(ctx, kEndAnswerEot);
            if (file_type_2(ctx))
                write_closing_block(ctx);
        })});
        return;
    }
    if (message.contains("pA\x04")) {
        if (x.pa_count == 0) {
            answer_step(ctx, {after_pause([&ctx] {
                send_mazatrol_message(ctx, kAckEot);
                ctx.mazatrol_exchange.pa_count = 1;
                report_status(ctx, ui_text().receiving_data);
            })});
            return;
        }
        answer_step(ctx, {reply_after_pause(ctx, kAckEot), after_closing_pause([&ctx] {
            send_mazatrol_message(ctx, kAckEot);
            finish_mazatrol_receive(ctx);
        })});
        return;
    }
    answer_step(ctx, {reply_after_pause(ctx, kAckEot)});
}

} // namespace

void mazatrol_receive_step(MazatrolContext& ctx, const QByteArray& message)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    // Until a receive file is open nothing that arrives belongs to a transfer.
    if (!x.receive_file.is_open())
        return;
    if (mazatrol_step_running(ctx)) {
        // The control spoke before its last answer went out: its turn comes after.
        x.waiting_messages.push_back(message);
        return;
    }
    take_message(ctx, message);
}

void finish_mazatrol_receive(MazatrolContext& ctx)
{
    ctx.transfer.cancel_requested = true;
    SafeFileWriter& received = ctx.mazatrol_exchange.receive_file;
    if (received.is_open() && !received.writes_in_place() && received.size() == 0) {
        // The control closed the exchange without a block: an old file of the chosen
        // name stays as it was rather than become an empty one.
        close_mazatrol_files(ctx);
        report_status(ctx, ui_text().nothing_received);
        free_line(ctx);
        ctx.report_end(TransferOutcome::failed(ui_text().nothing_received));
        return;
    }
    // The whole program is in: now, and only now, it takes the chosen name.
    SafeFileWriter& file = ctx.mazatrol_exchange.receive_file;
    if (file.is_open() && !file.commit()) {
        const QString error = QStringLiteral("Cannot write file \"%1\". %2").arg(file.target(), file.error_string());
        close_mazatrol_files(ctx);
        ctx.transfer.sending = false;
        free_line(ctx);
        ctx.report_end(TransferOutcome::failed(error));
        show_error(ctx.host, error);
        return;
    }
    close_mazatrol_files(ctx);
    report_status(ctx, ui_text().finished_receiving);
    if (ctx.document.line_count() > 0)
        ctx.document.set_modified(true);
    free_line(ctx);
    ctx.report_end(TransferOutcome::finished());
    ctx.browser.list_folder(ctx.current_folder);
}

void open_mazatrol_receive_file(MazatrolContext& ctx, const QString& path)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    keep_unfinished_receive_file(ctx);
    x.kept_partial.clear();
    x.receive_file.set_fault(ctx.write_fault);
    if (!x.receive_file.open(path))
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, x.receive_file.error_string()));
    ctx.document.set_file_path(path);
    hold_line(ctx);
    report_status(ctx, ui_text().waiting_to_receive);
    ctx.document.clear_program();
    // Bytes left over from before the file was confirmed are no part of the first message.
    ctx.transfer.rx_line.clear();
    ctx.transfer.cancel_requested = false;
}

void start_mazatrol_receive(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    ctx.files.close_settings();
    abandon_mazatrol_steps(ctx);
    x.pa_count = 0;
    x.file_type = ctx.copy.file_type;
    x.mazatrol_direction = kMazatrolReceive;
    x.blocks_received = 0;
    // The closing block repeats the last block of this receive, never one of an
    // earlier transfer (nor a message of a send).
    x.last_exchange_text.clear();
    // Whatever arrives while the operator chooses the file is discarded.
    ctx.transfer.cancel_requested = true;

    // The operator names the file in the save panel; its Save opens the receive file
    // (open_mazatrol_receive_file), its Cancel ends the receive
    // (decline_mazatrol_receive).
    ctx.files.show_save_panel(kSaveMazatrol);
}

void decline_mazatrol_receive(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (x.mazatrol_direction != kMazatrolReceive || x.receive_file.is_open())
        return;
    x.mazatrol_direction = kMazatrolNone;
    ctx.transfer.cancel_requested = true;
    ctx.report_end(TransferOutcome::cancelled());
}
