#include "mazatrol/mazatrol_protocol.h"

#include "mazatrol/mazatrol_context.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "files/file_error.h"
#include "files/regular_file.h"
#include "mazatrol/control_table.h"
#include "transfer/line_report.h"

#include <QFileInfo>
#include <utility>

namespace {

const QByteArray kAck("p08");
const QByteArray kAckEot("p08\x04");
const QByteArray kQueryAnswerEot("q08\x04");
const QByteArray kEndAnswerEot("p0A\x04");

enum class BlockRead { Block, End, TooLong, Failed };

// One block of the send file into `block`, up to and including its EOT. Bytes at the
// end of the file without an EOT are read but are no block.
BlockRead read_block_raw(MazatrolContext& ctx, QByteArray& block)
{
    QFile& file = ctx.mazatrol_exchange.send_file;
    block.clear();
    if (!file.isOpen())
        return BlockRead::End;
    char c = 0;
    while (file.getChar(&c)) {
        block.append(c);
        if (c == kMazEot)
            return BlockRead::Block;
        if (block.size() > kMaxMazatrolMessage)
            return BlockRead::TooLong;
    }
    if (file.error() != QFileDevice::NoError)
        return BlockRead::Failed;
    return BlockRead::End;
}

// A block that cannot be read whole ends the send: the control must never take in
// part of a block, nor the next block in its place.
void stop_on_bad_block(MazatrolContext& ctx, BlockRead r)
{
    if (r == BlockRead::TooLong) {
        stop_mazatrol_exchange(ctx, QStringLiteral("Block Too Long"));
        return;
    }
    const QFile& file = ctx.mazatrol_exchange.send_file;
    const QString error = QStringLiteral("Cannot read file \"%1\". %2").arg(file.fileName(), file.errorString());
    stop_mazatrol_exchange(ctx, error);
    show_error(ctx.host, error);
}

bool is_bad(BlockRead r)
{
    return r == BlockRead::TooLong || r == BlockRead::Failed;
}

bool file_type_2(const MazatrolContext& ctx)
{
    return ctx.mazatrol_exchange.file_type == 2;
}

// "pD" in file type 1: on to the first block of the next program (a "1" as its
// third character).
void skip_to_next_program(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    // A skip that finds no program leaves nothing pending from an earlier one.
    x.block_pending = false;
    for (;;) {
        const BlockRead r = read_block_raw(ctx, x.current_block);
        if (is_bad(r)) {
            stop_on_bad_block(ctx, r);
            return;
        }
        if (r == BlockRead::End)
            return;
        if (x.current_block.size() > 2 && x.current_block.at(2) == '1') {
            x.block_pending = true;
            return;
        }
    }
}

} // namespace

bool read_next_block(MazatrolContext& ctx)
{
    if (ctx.transfer.cancel_requested)
        return false;
    MazatrolExchange& x = ctx.mazatrol_exchange;
    const BlockRead r = read_block_raw(ctx, x.current_block);
    if (is_bad(r))
        stop_on_bad_block(ctx, r);
    return r == BlockRead::Block;
}

bool skip_to_block_starting(MazatrolContext& ctx, const QByteArray& prefix)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    BlockRead r = BlockRead::End;
    for (;;) {
        x.current_block.clear();
        if (ctx.transfer.cancel_requested)
            return false;
        if (!x.send_file.isOpen() || x.send_file.atEnd())
            return false;
        r = read_block_raw(ctx, x.current_block);
        if (is_bad(r)) {
            stop_on_bad_block(ctx, r);
            return false;
        }
        if (x.current_block.startsWith(prefix) || x.send_file.atEnd())
            break;
    }
    // The last block of the file counts too, but never a tail without its EOT.
    return r == BlockRead::Block;
}

void send_block(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (!file_type_2(ctx))
        send_mazatrol_message(ctx, kAck); // file type 2 keeps "p08" in front of its blocks
    send_mazatrol_message(ctx, x.current_block);

    const QByteArray& b = x.current_block;
    bool counts = false;
    if (x.control_index == kControlM2)
        counts = b.startsWith(QByteArray(1, kMazStx) + "10");
    else
        counts = b.indexOf("100") == 1;
    if (counts || file_type_2(ctx)) {
        ++x.blocks_sent;
        report_status(ctx, QStringLiteral("Sent %1 Blocks").arg(x.blocks_sent));
    }
}

void finish_mazatrol_send(MazatrolContext& ctx)
{
    close_mazatrol_files(ctx);
    free_line(ctx);
    ctx.transfer.cancel_requested = true;
    report_status(ctx, ui_text().finished_sending);
    ctx.transfer.sending = false;
    ctx.report_end(TransferOutcome::finished());
}

void mazatrol_send_step(MazatrolContext& ctx, const QByteArray& message)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;

    // Line noise before the message is passed over.
    qsizetype from = message.indexOf('p');
    if (from < 0)
        from = message.indexOf('q');
    const QByteArray t = from < 0 ? message : message.mid(from);

    if (t == "q\x04") {
        answer_step(ctx, {reply_after_pause(ctx, kQueryAnswerEot)});
        return;
    }
    if (message.contains("p4\x04")) {
        if (x.block_pending) {
            x.block_pending = false;
            answer_step(ctx, {after_pause([&ctx] { send_block(ctx); })});
        } else if (read_next_block(ctx)) {
            answer_step(ctx, {after_pause([&ctx] { send_block(ctx); })});
        } else if (!ctx.transfer.cancel_requested) {
            // The file is exhausted: the send ends without an answer.
            finish_mazatrol_send(ctx);
            report_status(ctx, ui_text().finished_sending);
        }
        return;
    }
    if (t.contains("pA\x04")) {
        if (x.pa_count == 1) {
            // The closing "pA": acknowledged twice, the second time after the long pause.
            answer_step(ctx, {reply_after_pause(ctx, kAckEot), after_closing_pause([&ctx] {
                send_mazatrol_message(ctx, kAckEot);
                finish_mazatrol_send(ctx);
            })});
        } else {
            x.pa_count = 1;
            answer_step(ctx, {after_pause([&ctx] {
                send_mazatrol_message(ctx, kAckEot);
                report_status(ctx, ui_text().sending_data);
            })});
        }
        return;
    }
    if (t.contains("pD\x04")) {
        if (!file_type_2(ctx)) {
            answer_step(ctx, {after_pause([&ctx] {
                skip_to_next_program(ctx);
                send_mazatrol_message(ctx, kAckEot);
            })});
        } else {
            // Only a whole block can be pending; at the end of the file the next "p4" ends the send.
            answer_step(ctx, {after_pause([&ctx] { ctx.mazatrol_exchange.block_pending = read_next_block(ctx); }),
                              reply_after_pause(ctx, kEndAnswerEot)});
        }
        return;
    }
    if (t.contains("p8\x04")) {
        answer_step(ctx, {reply_after_pause(ctx, kAckEot)});
        return;
    }
    if (t.contains("p6\x04") && file_type_2(ctx)) {
        read_next_block(ctx); // passed over unseen
        const bool found = skip_to_block_starting(ctx, QByteArrayLiteral("p8A10"));
        if (ctx.transfer.cancel_requested)
            return;
        x.block_pending = found;
        answer_step(ctx, {reply_after_pause(ctx, kAckEot)});
        return;
    }
    if (t.size() > 1)
        answer_step(ctx, {reply_after_pause(ctx, kAckEot)});
}

bool open_mazatrol_send_file(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    const QString path =
        x.requested_send_file.isEmpty() ? ctx.browser.selected_file_path() : std::exchange(x.requested_send_file, {});
    if (path.isEmpty()) {
        show_error(ctx.host, ui_text().no_file_selected);
        return false;
    }
    close_mazatrol_files(ctx);
    x.send_file.setFileName(path);
    if (const QString refused = open_regular_file(x.send_file); !refused.isEmpty())
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, refused));
    ctx.document.set_file_path(QFileInfo(path).fileName());
    ctx.document.clear_program();
    return true;
}

bool prepare_mazatrol_send(MazatrolContext& ctx)
{
    TransferState& t = ctx.transfer;
    MazatrolExchange& x = ctx.mazatrol_exchange;
    ctx.link.mazatrol_handover_timer.stop();
    abandon_mazatrol_steps(ctx);
    t.cancel_requested = true;
    x.last_exchange_text.clear();
    t.wait_for_xon = false;
    x.blocks_sent = 0;
    x.pa_count = 0;
    x.block_pending = false;
    // The exchange keeps its own copy of what it goes by; the settings stay untouched.
    // The control drives the send, so there is no start signal to wait for either.
    x.file_type = ctx.copy.file_type;
    x.control_index = ctx.mazatrol.current_control_index;
    x.mazatrol_direction = kMazatrolSend;
    t.rx_status_pending = true;
    // Bytes left over from before this transfer are no part of the control's first message.
    t.rx_line.clear();
    return open_mazatrol_send_file(ctx);
}

void mazatrol_send_armed(MazatrolContext& ctx)
{
    hold_line(ctx);
    report_status(ctx, QStringLiteral("Waiting to Send"));
    ctx.transfer.sending = true;
}
